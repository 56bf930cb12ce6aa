// The program's description of one media stream: kind, addresses, port, direction, formats.
#pragma once

#include <cstdint>
#include <vector>

#include "sdp/CodecMasks.h"

enum MediaKind { e_media_audio = 1, e_media_video = 2, e_media_application = 3, e_media_control = 4 };
enum MediaDirection { e_dir_inactive = 0, e_dir_sendonly = 1, e_dir_recvonly = 2, e_dir_sendrecv = 3 };

class CMediaDes {
public:
    CMediaDes() = default;
    CMediaDes(const CMediaDes&) = default;
    CMediaDes& operator=(const CMediaDes&) = default;
    virtual ~CMediaDes() = default;

    // Clears the numbers, the lists and the flags; the kind becomes audio again.
    virtual void Reset() { *this = CMediaDes(); }

    bool HasAudioCodec(int mask) const;

    int kind = e_media_audio;         // MediaKind
    int direction = e_dir_inactive;   // MediaDirection
    std::uint32_t address = 0;        // connection address, network byte order
    std::uint16_t port = 0;           // media port
    std::uint32_t publicAddress = 0;  // host byte order, from "a=alt: public "
    std::uint16_t publicPort = 0;
    std::uint32_t privateAddress = 0;  // host byte order, from "a=alt: private "
    std::uint16_t privatePort = 0;
    std::vector<AudioCodecEntry> audioCodecs;  // preference order
    std::vector<VideoCodecEntry> videoFormats;
    bool sameAddress = false;  // the peer's public address is ours: both are behind one NAT
    bool refused = false;      // local description whose remote description could not be used
    bool offerer = false;      // this side made the offer the description belongs to
    bool sbcSession = false;   // the description carried "X-SBC-Session"
    int statedPacketTime = 0;  // ms from its "a=ptime" line: what the peer wants to receive; 0 = none
};
