// The engine's codec list and the GStreamer elements behind each codec.
#pragma once

#include <string>
#include <vector>

struct SonarelCodec {
    std::string name;          // as GetCodec reports it
    int payloadType = -1;      // default RTP payload type
    std::string encodingName;  // RTP caps encoding-name
    std::string encoder;       // element names; empty where the codec has none
    std::string payloader;     // empty where the encoder makes RTP itself
    std::string depayloader;   // empty where the decoder takes RTP itself
    std::string decoder;
    bool usable = true;  // false for the placeholder entry
};

// The list in engine order. Index 1 is a placeholder that no caller maps to a codec, so
// "index 1" never names a real codec. G.729 is listed only when its elements exist.
std::vector<SonarelCodec> BuildSonarelCodecList();

// The codec for an encoding or codec name ("PCMU", "G729", "telephone-event"...), or null.
const SonarelCodec* FindSonarelCodec(const std::vector<SonarelCodec>& list, const std::string& name);

// Registers our codec elements: G.711 ("quillog711enc", "quillog711dec", either law) and G.729
// ("quillog729enc", "quillog729dec").
void RegisterSonarelElements();
void RegisterSonarelG711();
void RegisterSonarelG729Decoder();
