// The call's UDP socket as GStreamer elements: "quillortpsrc" receives RTP on it and
// "quillortpsink" sends RTP from it, both on a socket the engine owns (property "fd").
#pragma once

// Registers "quillortpsrc" (properties "fd", "caps", "retrieve-sender-address") and
// "quillortpsink" (properties "fd", "host", "port").
void RegisterSonarelRtpSocket();
