// RFC 4733 telephone-event packets written into the audio stream's packet slots.
#include "sonarel/Rfc4733Events.h"

#include <algorithm>

bool Rfc4733Events::Queue(int digit, uint32_t durationSamples, int volume) {
    if (digit < 0 || digit > 15 || durationSamples == 0 || durationSamples > kMaxDuration || volume < 0 ||
        volume > 63 || queue_.size() >= kMaxQueued) {
        return false;
    }
    queue_.push_back(Digit{digit, durationSamples, volume});
    return true;
}

bool Rfc4733Events::TakeSlot(const uint8_t* header, size_t size, uint32_t packetSamples, int payloadType,
                             std::vector<uint8_t>& event) {
    if (size < 12 || (header[0] >> 6) != 2 || payloadType < 0 || payloadType > 127) {
        return false;
    }
    const uint32_t ts =
        (uint32_t{header[4]} << 24) | (uint32_t{header[5]} << 16) | (uint32_t{header[6]} << 8) | header[7];
    if (!active_) {
        if (queue_.empty()) {
            return false;
        }
        current_ = queue_.front();
        queue_.pop_front();
        active_ = true;
        marked_ = false;
        startTs_ = ts;
        duration_ = 0;
        finalsSent_ = 0;
    }
    // The duration runs from the event's start to the end of this slot (RFC 4733 2.5.1.3); the
    // final packet's copies repeat the final duration.
    if (finalsSent_ == 0) {
        duration_ = std::min<uint32_t>(ts - startTs_ + packetSamples, current_.duration);
    }
    const bool final = duration_ >= current_.duration;
    const bool marker = !marked_;
    marked_ = true;

    event.resize(16);
    event[0] = 0x80;  // version 2, no padding, extension or CSRC
    event[1] = static_cast<uint8_t>((marker ? 0x80 : 0x00) | payloadType);
    std::copy(header + 2, header + 4, event.begin() + 2);  // the slot's sequence number
    event[4] = static_cast<uint8_t>(startTs_ >> 24);
    event[5] = static_cast<uint8_t>(startTs_ >> 16);
    event[6] = static_cast<uint8_t>(startTs_ >> 8);
    event[7] = static_cast<uint8_t>(startTs_);
    std::copy(header + 8, header + 12, event.begin() + 8);  // the stream's SSRC
    event[12] = static_cast<uint8_t>(current_.number);
    event[13] = static_cast<uint8_t>((final ? 0x80 : 0x00) | current_.volume);
    event[14] = static_cast<uint8_t>(duration_ >> 8);
    event[15] = static_cast<uint8_t>(duration_);

    if (final && ++finalsSent_ >= kFinalCopies) {
        active_ = false;
    }
    return true;
}
