// SDP bodies: a list of media descriptions to SDP text, and SDP text to a list of descriptions.
//
// Lines are written with CR LF; CR LF, LF and CR are all read as line ends.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sdp/CMediaDes.h"

// This side's addresses as the local set-up found them; they go into the "a=alt:" lines of our
// SDP, and the public address tells whether a peer sits behind the same NAT.
struct SdpLocalAddresses {
    std::uint32_t publicAddress = 0;  // host byte order; 0 = no STUN mapping
    std::uint16_t publicAudioPort = 0;
    std::uint16_t publicVideoPort = 0;
    std::uint32_t localAddress = 0;  // host byte order
    std::uint16_t localAudioPort = 0;
    std::uint16_t localVideoPort = 0;
};

class CSdp {
public:
    CSdp() = default;
    CSdp(const CSdp&) = default;
    CSdp& operator=(const CSdp&) = default;
    virtual ~CSdp() = default;

    // Process-wide; set by the local address set-up, read while SDP is built and parsed.
    static void SetLocalAddresses(const SdpLocalAddresses& addresses);
    static SdpLocalAddresses LocalAddresses();

    // Writes the local descriptions as SDP: the length, or -1 when there is none or the text
    // does not fit in `size` bytes. Sets hasControlStream when a control stream is written.
    int Encode(char* buffer, int size);
    // Parses an SDP body into the parsed list: 0, or -1 for a "c=" line without a blank or an
    // "m=" line that cannot be parsed. Every format of an audio line is read; a dynamic payload
    // type counts as the codec its rtpmap names. A description whose connection address is
    // 0.0.0.0 (hold in RFC 2543's form) keeps address 0 and loses its receiving direction.
    int Decode(std::string_view text);

    void GetDescriptions(std::vector<CMediaDes>& out) const { out = parsedDescriptions; }
    void SetDescriptions(const std::vector<CMediaDes>& list) { localDescriptions = list; }
    void Reset() {
        sessionDirection = e_dir_sendrecv;
        sessionAddress = 0;
        sessionHold_ = false;
        hasControlStream = false;
        localDescriptions.clear();
        if (!parsedDescriptions.empty() && spareCodecs_.capacity() == 0) {
            spareCodecs_ = std::move(parsedDescriptions.front().audioCodecs);
            spareCodecs_.clear();
        }
        parsedDescriptions.clear();
        telephoneEventPayload = -1;
    }

    int sessionDirection = e_dir_sendrecv;
    std::uint32_t sessionAddress = 0;  // network byte order
    bool hasControlStream = false;
    std::vector<CMediaDes> localDescriptions;
    std::vector<CMediaDes> parsedDescriptions;
    int telephoneEventPayload = -1;
    // Encoding only: the o= line's version (raised by whoever changes the description), and
    // whether audio states the packet time we send ("a=ptime", written in answers).
    std::uint64_t sessionVersion = 778899;
    bool writePacketTime = false;

private:
    // Kept empty: only its storage is reused by the next decode (no allocation per message).
    std::vector<AudioCodecEntry> spareCodecs_;
    // Connection address 0.0.0.0 (hold in the old form): at session level, and per parsed
    // description (its own "c=" line).
    bool sessionHold_ = false;
    std::vector<bool> holdAddress_;

    int DecodeLines(std::string_view text, std::size_t& count);
    void DecodeAttribute(std::string_view attribute, CMediaDes* current);
};
