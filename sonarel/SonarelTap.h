// What a channel shares with GStreamer's threads: copied observations and the DTMF state
// (in-band tone, RFC 4733 events). Guarded by its own small lock, never by the engine's.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sonarel/Rfc4733Events.h"
#include "sonarel/SonarelEngine.h"

struct SonarelTap {
    std::mutex lock;
    std::map<int, std::string> payloadNames;  // receive payload type -> encoding name
    bool observe = false;                     // test backend: keep PCM and RTP records
    std::vector<int16_t> pcm;
    std::vector<SonarelRtpPacket> rtp;
    int dtmfPayloadType = 101;
    Rfc4733Events events;  // out-of-band digits waiting for, or taking, outgoing packet slots
    int inbandDigit = -1;  // the in-band tone being mixed into the outgoing audio
    int inbandSamplesLeft = 0;
    uint64_t inbandPosition = 0;
    // Whether the sending pipeline carries the in-band tone's and the events' probes now.
    bool inbandProbe = false;
    bool eventProbe = false;
    uint64_t fileSamples = 0;

    static constexpr size_t kMaxPcm = 8000 * 20;  // 20 s
    static constexpr size_t kMaxRtp = 5000;
};

// Adds the DTMF pair of `digit` (0-15) to 8 kHz S16 samples; position counts samples of the tone.
void MixDtmfTone(int digit, int16_t* samples, size_t count, uint64_t position);
