// RFC 4733 telephone events sent in the audio stream's own packet slots: an event packet takes
// the place of an outgoing audio packet, so it keeps that packet's SSRC and sequence number and
// the stream needs no second source or muxer.
//
// Per queued digit:  idle --first slot--> event (M bit, timestamp = event start, duration grows
//                    one packet per slot) --duration reached--> final (E bit, sent three times,
//                    duration fixed) --> next queued digit, or idle (audio flows again).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class Rfc4733Events {
public:
    static constexpr size_t kMaxQueued = 32;
    static constexpr int kFinalCopies = 3;            // RFC 4733 2.5.1.4
    static constexpr uint32_t kMaxDuration = 0xFFFF;  // one event segment

    // Queues a digit (0-15: 0-9, '*' 10, '#' 11, A-D 12-15) lasting `durationSamples` at the
    // stream's clock rate, with a volume of -`volume` dBm0 (0-63). False when the digit or the
    // duration is out of range or the queue is full.
    bool Queue(int digit, uint32_t durationSamples, int volume);

    // For one outgoing audio packet (at least its 12-byte RTP header) covering `packetSamples`:
    // true with `event` filled when an event packet takes this slot, false when the audio packet
    // goes out unchanged. `event` is left alone when false is returned.
    bool TakeSlot(const uint8_t* header, size_t size, uint32_t packetSamples, int payloadType,
                  std::vector<uint8_t>& event);

    bool Idle() const { return !active_ && queue_.empty(); }

private:
    struct Digit {
        int number = 0;
        uint32_t duration = 0;
        int volume = 0;
    };
    std::deque<Digit> queue_;
    Digit current_;
    bool active_ = false;
    bool marked_ = false;  // the first packet of the current event has gone
    uint32_t startTs_ = 0;
    uint32_t duration_ = 0;
    int finalsSent_ = 0;
};
