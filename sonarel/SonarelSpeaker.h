// The speaker ("quillospeakersink"): PulseAudio playback written from the receiving thread itself.
#pragma once

// Registers "quillospeakersink" (property "device": the sink's name, empty for the default;
// property "latency-ms": the audio gathered before playing starts, 20 to 200 ms; the server holds
// at most 60 ms more, and a piece that would go beyond it is dropped).
void RegisterSonarelSpeaker();
