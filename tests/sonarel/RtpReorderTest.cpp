// Reordering received RTP by sequence number alone: arrival orders and what is passed on, held,
// given up as lost or dropped.
#include "sonarel/RtpReorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kSsrc = 0x11223344;

struct Case {
    std::string name;
    size_t depth;
    std::vector<int> arrivals;  // sequence numbers (as offsets from the first, may be negative)
    std::vector<int> passed;    // in the order passed on, before the final drain
    std::vector<int> dropped;
    std::vector<int> drained;  // still held at the end
};

class Reorder : public ::testing::TestWithParam<Case> {};

TEST_P(Reorder, PassesPacketsOnInSequenceOrder) {
    const Case& c = GetParam();
    // Near the top of the sequence space, so every case also crosses the wrap.
    constexpr uint16_t kBase = 65533;
    RtpReorder<int> reorder(c.depth);
    std::vector<int> passed, dropped, drained;
    for (int offset : c.arrivals) {
        reorder.Push(static_cast<uint16_t>(kBase + offset), kSsrc, offset, passed, dropped);
    }
    reorder.Drain(drained);
    EXPECT_EQ(passed, c.passed);
    EXPECT_EQ(dropped, c.dropped);
    EXPECT_EQ(drained, c.drained);
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, Reorder,
    ::testing::Values(
        Case{"InOrderPassesStraightThrough", 3, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {}, {}},
        Case{"SwappedPairIsPutRight", 3, {0, 2, 1, 3}, {0, 1, 2, 3}, {}, {}},
        Case{"LatePacketWithinTheDepthIsWaitedFor", 3, {0, 2, 3, 4, 1, 5}, {0, 1, 2, 3, 4, 5}, {}, {}},
        Case{"GapIsGivenUpOnceTheDepthIsExceeded", 3, {0, 2, 3, 4, 5, 6}, {0, 2, 3, 4, 5, 6}, {}, {}},
        Case{"PacketLaterThanTheDepthIsDropped", 3, {0, 2, 3, 4, 5, 1, 6}, {0, 2, 3, 4, 5, 6}, {1}, {}},
        Case{"DuplicatesAreDropped", 3, {0, 1, 1, 3, 3, 2}, {0, 1, 2, 3}, {1, 3}, {}},
        Case{"HeldPacketsWaitForTheGapUntilTheEnd", 3, {0, 2, 3}, {0}, {}, {2, 3}},
        Case{"DepthZeroNeverWaits", 0, {0, 2, 1, 3}, {0, 2, 3}, {1}, {}},
        Case{"AJumpRestartsTheStream", 3, {0, 1, 500, 502, 501, 499}, {0, 1, 500, 501, 502}, {499}, {}},
        Case{"AJumpBackRestartsTheStreamToo", 3, {300, 301, 0, 1}, {300, 301, 0, 1}, {}, {}}),
    [](const auto& param) { return param.param.name; });

TEST(ReorderSources, ANewSsrcFlushesTheOldStreamAndStartsAfresh) {
    RtpReorder<int> reorder(3);
    std::vector<int> passed, dropped;
    reorder.Push(10, kSsrc, 10, passed, dropped);
    reorder.Push(12, kSsrc, 12, passed, dropped);  // held: 11 is missing
    reorder.Push(7, kSsrc + 1, 7, passed, dropped);
    reorder.Push(8, kSsrc + 1, 8, passed, dropped);
    EXPECT_EQ(passed, (std::vector<int>{10, 12, 7, 8}));
    EXPECT_TRUE(dropped.empty());

    std::vector<int> released;
    reorder.Push(10, kSsrc + 1, 10, passed, dropped);  // held behind 9
    reorder.Reset(released);
    EXPECT_EQ(released, (std::vector<int>{10}));
    reorder.Push(3, kSsrc + 1, 3, passed, dropped);  // after a reset any packet starts the stream
    EXPECT_EQ(passed.back(), 3);
    EXPECT_EQ(reorder.held(), 0u);
}

}  // namespace
