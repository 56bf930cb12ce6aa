// The voice engine's codec indexes by mask.
#include "media/AudioCodecTable.h"

#include "sdp/CodecMasks.h"

void AudioCodecTable::Load(GipsVoiceEngineLib& engine) {
    // Clearing first means a second Load leaves no indexes from an earlier engine.
    indexByMask_.clear();
    const int count = engine.GetCodecCount();
    for (int i = 0; i < count; ++i) {
        GipsCodecInst codec;
        // A codec the engine cannot report is skipped, so its mask stays unmapped.
        if (engine.GetCodec(i, codec) != 0) {
            continue;
        }
        // Names are compared exactly, case included; when a name appears twice, the later index
        // wins.
        if (codec.plname == "PCMA") {
            indexByMask_[e_codec_pcma] = i;
        } else if (codec.plname == "PCMU") {
            indexByMask_[e_codec_pcmu] = i;
        } else if (codec.plname == "G729") {
            // All three G.729 masks lead to the same engine index.
            for (int mask : {e_codec_g729, e_codec_g729a, e_codec_g729b}) {
                indexByMask_[mask] = i;
            }
        } else if (codec.plname == "iLBC") {
            indexByMask_[e_codec_ilbc] = i;
        } else if (codec.plname == "audio/telephone-event") {
            indexByMask_[e_codec_telephone_event] = i;
        }
    }
}

int AudioCodecTable::IndexOf(int mask) const {
    auto it = indexByMask_.find(mask);
    // A mask with no entry gives -1.
    return it == indexByMask_.end() ? -1 : it->second;
}
