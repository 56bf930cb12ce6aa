// Codec masks, RTP payload types and the video format entry shared by SDP, the stack and media.
#pragma once

#include <cstdint>

// Audio codec masks (a description lists codecs by mask, in preference order).
enum CodecMask {
    e_codec_pcma = 1,
    e_codec_pcmu = 2,
    e_codec_g723 = 4,
    e_codec_g729 = 8,
    e_codec_g729a = 16,
    e_codec_g729b = 32,
    e_codec_ilbc = 64,
    e_codec_telephone_event = 128,
    e_codec_cn = 256,
};

// RTP payload types written in SDP for the masks (telephone-event is negotiated; 101 in our offers).
enum SdpPayloadType {
    e_pt_pcmu = 0,
    e_pt_g723 = 4,
    e_pt_pcma = 8,
    e_pt_cn = 13,
    e_pt_g729 = 18,
    e_pt_h263 = 34,
    e_pt_mp4v = 98,
    e_pt_telephone_event = 101,
    e_pt_ilbc = 126,
};

// The payload type the voice engine is given for a mask; -1 when the engine has none (G.723).
int VoiceEnginePayloadType(int mask);

struct AudioCodecEntry {
    int mask = 0;
    int packetTime = 20;  // ms
    std::uint8_t payloadType = 0;

    bool operator==(const AudioCodecEntry&) const = default;
};

// Video codec kinds and picture sizes.
enum VideoCodecKind { e_video_h263 = 2, e_video_mpeg4 = 8 };
enum VideoPictureSize { e_size_qcif = 2, e_size_cif = 4 };

struct VideoCodecEntry {
    int codec = e_video_h263;      // VideoCodecKind
    int pictureSize = e_size_cif;  // VideoPictureSize
    int frameRate = 150;           // tenths of a frame per second

    bool operator==(const VideoCodecEntry&) const = default;
};
