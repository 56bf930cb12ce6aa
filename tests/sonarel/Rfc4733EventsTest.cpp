// RFC 4733 events in the audio stream's packet slots: the packets a digit turns into, checked
// byte by byte against the rules (M bit, start timestamp, growing duration, three E-bit finals).
#include "sonarel/Rfc4733Events.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

namespace {

// The payload type passed to TakeSlot for event packets; Slot reads it back from the low seven
// bits of byte 1.
constexpr uint32_t kSsrc = 0xCAFEF00D;
constexpr int kEventPt = 101;

// A 20 ms PCMU packet header in slot `slot` of a stream starting at sequence 65530 (so the
// sequence wraps) and timestamp 0xFFFFFF00 (so the timestamp wraps).
std::array<uint8_t, 12> AudioHeader(int slot, bool marker = false) {
    // Slot 0 is sequence 65530 at timestamp 0xFFFFFF00. Slot 6 wraps the sequence to 0, and slot 2
    // wraps the timestamp: 0xFFFFFF00 + 320 becomes 0x40.
    const uint16_t seq = static_cast<uint16_t>(65530 + slot);
    const uint32_t ts = 0xFFFFFF00u + 160u * static_cast<uint32_t>(slot);
    return {0x80,
            static_cast<uint8_t>((marker ? 0x80 : 0) | 0),
            static_cast<uint8_t>(seq >> 8),
            static_cast<uint8_t>(seq),
            static_cast<uint8_t>(ts >> 24),
            static_cast<uint8_t>(ts >> 16),
            static_cast<uint8_t>(ts >> 8),
            static_cast<uint8_t>(ts),
            static_cast<uint8_t>(kSsrc >> 24),
            static_cast<uint8_t>(kSsrc >> 16),
            static_cast<uint8_t>(kSsrc >> 8),
            static_cast<uint8_t>(kSsrc)};
}

// The 16-byte event packet decoded: the 12-byte RTP header, then the event number, the E bit with
// a 6-bit volume, and a 16-bit duration.
struct Event {
    bool marker;
    uint16_t seq;
    uint32_t ts;
    uint32_t ssrc;
    int pt;
    int number;
    bool end;
    int volume;
    int duration;
};

// A false return means the slot carries audio, and the output must stay empty. A true return means
// p holds an event packet, which must be 16 bytes. Volume is masked with 0x3F, skipping the
// reserved bit of byte 13.
std::optional<Event> Slot(Rfc4733Events& events, int slot) {
    const auto header = AudioHeader(slot);
    std::vector<uint8_t> p;
    if (!events.TakeSlot(header.data(), header.size(), 160, kEventPt, p)) {
        EXPECT_TRUE(p.empty());
        return std::nullopt;
    }
    EXPECT_EQ(p.size(), 16u);
    EXPECT_EQ(p[0], 0x80) << "version 2, no padding, extension or CSRC";
    return Event{(p[1] & 0x80) != 0,
                 static_cast<uint16_t>((p[2] << 8) | p[3]),
                 (uint32_t{p[4]} << 24) | (uint32_t{p[5]} << 16) | (uint32_t{p[6]} << 8) | p[7],
                 (uint32_t{p[8]} << 24) | (uint32_t{p[9]} << 16) | (uint32_t{p[10]} << 8) | p[11],
                 p[1] & 0x7F,
                 p[12],
                 (p[13] & 0x80) != 0,
                 p[13] & 0x3F,
                 (p[14] << 8) | p[15]};
}

// Trace for 1600 samples: slot 1 starts the event at duration 160 and grows by 160 per slot. Slot
// 10 reaches 1600 and sets E, and slots 11 and 12 repeat the final at 1600, which is why the check
// uses min.
TEST(Rfc4733Events, OneDigitTakesSlotsUntilItsThreeFinalPacketsThenAudioResumes) {
    Rfc4733Events events;
    EXPECT_FALSE(Slot(events, 0)) << "no digit: audio goes out";
    ASSERT_TRUE(events.Queue(11, 1600, 10));  // '#', 200 ms
    // 200 ms = 10 slots of 20 ms; the 10th slot ends the event and two more copies follow.
    for (int i = 0; i < 12; ++i) {
        const auto e = Slot(events, 1 + i);
        ASSERT_TRUE(e) << "slot " << i;
        EXPECT_EQ(e->marker, i == 0) << "M bit on the event's first packet only, slot " << i;
        EXPECT_EQ(e->seq, static_cast<uint16_t>(65531 + i)) << "the slot's own sequence number";
        EXPECT_EQ(e->ts, 0xFFFFFF00u + 160u) << "every packet carries the event's start";
        EXPECT_EQ(e->ssrc, kSsrc);
        EXPECT_EQ(e->pt, kEventPt);
        EXPECT_EQ(e->number, 11);
        EXPECT_EQ(e->volume, 10);
        EXPECT_EQ(e->duration, std::min(160 * (i + 1), 1600)) << "slot " << i;
        EXPECT_EQ(e->end, i >= 9) << "slot " << i;
    }
    // Idle is expected right after the third final, so the next slot goes back to audio.
    EXPECT_TRUE(events.Idle());
    EXPECT_FALSE(Slot(events, 13)) << "audio again after the finals";
}

// Digit 1 (320 = 2 slots) fills slots 0–3 with its two copies. '*' starts at slot 4, at timestamp
// base + 640, and fills slots 4–8 (480 = 3 slots plus two copies). Slots 9–11 carry audio.
TEST(Rfc4733Events, QueuedDigitsFollowOneAnotherEachWithItsOwnStart) {
    Rfc4733Events events;
    ASSERT_TRUE(events.Queue(1, 320, 10));
    ASSERT_TRUE(events.Queue(10, 480, 20));
    std::vector<Event> sent;
    for (int slot = 0; slot < 12; ++slot) {
        if (auto e = Slot(events, slot)) {
            sent.push_back(*e);
        }
    }
    ASSERT_EQ(sent.size(), 2u + 2 + 3 + 2) << "digit 1: 2 slots + 2 copies; '*': 3 slots + 2 copies";
    for (size_t i = 0; i < sent.size(); ++i) {
        const bool first = i < 4;
        EXPECT_EQ(sent[i].number, first ? 1 : 10);
        EXPECT_EQ(sent[i].volume, first ? 10 : 20);
        EXPECT_EQ(sent[i].marker, i == 0 || i == 4);
        EXPECT_EQ(sent[i].ts, 0xFFFFFF00u + (first ? 0u : 160u * 4));
        EXPECT_EQ(sent[i].seq, static_cast<uint16_t>(65530 + i)) << "no slot skipped between digits";
    }
    EXPECT_EQ(sent[3].duration, 320);
    EXPECT_TRUE(sent[3].end);
    EXPECT_EQ(sent[8].duration, 480);
    // For '*', sent[6] is its third slot and first final, and sent[7] and sent[8] are the copies.
    // sent[5] is still running.
    EXPECT_TRUE(sent[8].end && sent[7].end && sent[6].end && !sent[5].end);
}

// Duration runs from the event's start timestamp to the end of the current slot. Slot 4 lies 640
// samples after slot 0, so 640 + 160 = 800. Slot 30 gives 4960, which is clamped to 1600 with E
// set.
TEST(Rfc4733Events, DurationFollowsTheTimestampsAcrossMissingSlots) {
    Rfc4733Events events;
    ASSERT_TRUE(events.Queue(5, 1600, 10));
    auto e = Slot(events, 0);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->duration, 160);
    e = Slot(events, 4);  // the capture skipped three packets' worth of time
    ASSERT_TRUE(e);
    EXPECT_EQ(e->duration, 800);
    EXPECT_FALSE(e->end);
    e = Slot(events, 30);  // past the end: the event ends at its own length
    ASSERT_TRUE(e);
    EXPECT_EQ(e->duration, 1600);
    EXPECT_TRUE(e->end);
}

// Refused: event numbers outside 0–15, duration 0 or one that does not fit 16 bits, and volume 64
// (the decoded field holds at most 63). Refusals leave the queue idle. After kMaxQueued accepted
// digits, one more is refused.
TEST(Rfc4733Events, BadDigitsAndAFullQueueAreRefused) {
    Rfc4733Events events;
    EXPECT_FALSE(events.Queue(-1, 1600, 10));
    EXPECT_FALSE(events.Queue(16, 1600, 10));
    EXPECT_FALSE(events.Queue(3, 0, 10));
    EXPECT_FALSE(events.Queue(3, 0x10000, 10)) << "longer than one event segment";
    EXPECT_FALSE(events.Queue(3, 1600, 64));
    EXPECT_TRUE(events.Idle());
    for (size_t i = 0; i < Rfc4733Events::kMaxQueued; ++i) {
        ASSERT_TRUE(events.Queue(3, 160, 10));
    }
    EXPECT_FALSE(events.Queue(3, 160, 10));

    // A packet that is not RTP version 2, or too short, is left alone.
    auto header = AudioHeader(0);
    // 0x40 puts version 1 in the top two bits.
    header[0] = 0x40;
    std::vector<uint8_t> out;
    EXPECT_FALSE(events.TakeSlot(header.data(), header.size(), 160, kEventPt, out));
    header = AudioHeader(0);
    // 11 bytes is one short of an RTP header.
    EXPECT_FALSE(events.TakeSlot(header.data(), 11, 160, kEventPt, out));
    EXPECT_TRUE(out.empty());
}

}  // namespace
