// The voice engine's codec indexes by codec mask, read once from the engine.
#pragma once

#include <map>

#include "sonarel/GipsVoiceEngineLib.h"

class AudioCodecTable {
public:
    // Names map to masks: "PCMA" 1, "PCMU" 2, "G729" 8/16/32 (the SDP's G.729 masks),
    // "iLBC" 64, "audio/telephone-event" 128; other names are skipped.
    void Load(GipsVoiceEngineLib& engine);
    // The engine's index for the mask, or -1 when the engine has no such codec.
    int IndexOf(int mask) const;

private:
    std::map<int, int> indexByMask_;
};
