// Media descriptions.
#include "sdp/CMediaDes.h"

bool CMediaDes::HasAudioCodec(int mask) const {
    for (const AudioCodecEntry& c : audioCodecs) {
        // Only the exact mask matches, so asking for e_codec_g729 does not find an e_codec_g729a
        // entry.
        if (c.mask == mask) {
            return true;
        }
    }
    return false;
}

// All three G.729 masks share one payload type. Any mask not listed, such as e_codec_g723, yields
// -1.
int VoiceEnginePayloadType(int mask) {
    switch (mask) {
        case e_codec_pcma:
            return e_pt_pcma;
        case e_codec_pcmu:
            return e_pt_pcmu;
        case e_codec_g729:
        case e_codec_g729a:
        case e_codec_g729b:
            return e_pt_g729;
        case e_codec_ilbc:
            return e_pt_ilbc;
        case e_codec_telephone_event:
            return e_pt_telephone_event;
        case e_codec_cn:
            return e_pt_cn;
        default:
            return -1;
    }
}
