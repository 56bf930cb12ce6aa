// Fader arithmetic: steps of a control range, position and balance from channel values, and the
// values a position writes back with the balance kept.
#include "platform/mixer/FaderScale.h"

#include <gtest/gtest.h>

namespace {

using mixer::FaderScale;

// From cuts max − min into steps equal parts and truncates the step size. For example, 65535 / 32
// = 2047.97 gives 2047, and 100 / 3 gives 33. It refuses when there are no steps, when the step
// size would be 0 (10 / 20), when the range is empty, or when max is below min.
TEST(FaderScale, CutsTheRangeIntoWholeStepsOrRefuses) {
    struct Case {
        std::uint32_t min, max;
        int steps;
        int range, delta;  // delta 0: no scale
    };
    const Case cases[] = {
        {0, 65535, 32, 65535, 2047},
        {0, 100, 100, 100, 1},
        {10, 110, 3, 100, 33},
        {0, 65535, 0, 0, 0},  // a control without steps
        {0, 10, 20, 0, 0},    // finer steps than units
        {5, 5, 1, 0, 0},      // no range
        {100, 10, 4, 0, 0},   // maximum below minimum
    };
    for (const Case& c : cases) {
        const auto scale = FaderScale::From(c.min, c.max, c.steps);
        if (c.delta == 0) {
            EXPECT_FALSE(scale) << c.min << ".." << c.max << " / " << c.steps;
            continue;
        }
        ASSERT_TRUE(scale);
        EXPECT_EQ(scale->range, c.range);
        EXPECT_EQ(scale->steps, c.steps);
        EXPECT_EQ(scale->delta, c.delta);
    }
}

// The position is the louder channel divided by delta. A vertical fader counts from the other end:
// 32 − 14 = 18. The balance is signed, negative when the left channel is louder. It is absent for
// silence, a single channel, or no values.
TEST(FaderScale, ReadsTheLouderChannelAndTheBalance) {
    const FaderScale scale = *FaderScale::From(0, 65535, 32);
    struct Case {
        std::vector<std::uint32_t> values;
        bool vertical;
        int position;
        std::optional<float> balance;
    };
    const Case cases[] = {
        {{30000, 10000}, false, 14, -0.667f}, {{10000, 30000}, false, 14, 0.667f},
        {{20470, 20470}, false, 10, 0.0f},    {{0, 0}, false, 0, std::nullopt},    // silence tells no balance
        {{65535, 65535}, false, 32, 0.0f},    {{30000}, false, 14, std::nullopt},  // one channel
        {{30000, 10000}, true, 18, -0.667f},  {{}, false, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const mixer::FaderReading r = mixer::ReadFader(scale, c.values, c.vertical);
        EXPECT_EQ(r.position, c.position) << testing::PrintToString(c.values);
        ASSERT_EQ(r.balance.has_value(), c.balance.has_value()) << testing::PrintToString(c.values);
        if (c.balance) {
            EXPECT_NEAR(*r.balance, *c.balance, 0.001);
        }
    }
}

// The louder channel is position × delta, and the other is scaled down by 1 − |balance|. Position
// 16 gives 32752, and balance −1 silences the right channel. Positions are clamped to 0..steps, so
// 40 writes 32 × 2047 = 65504, not 65535. A vertical 30 writes step 32 − 30 = 2, which is 4094.
TEST(FaderScale, WritesThePositionWithTheBalanceKept) {
    const FaderScale scale = *FaderScale::From(0, 65535, 32);
    const float leftHeavy = *mixer::ReadFader(scale, {30000, 10000}).balance;
    const float rightHeavy = *mixer::ReadFader(scale, {10000, 30000}).balance;
    struct Case {
        int position;
        float balance;
        int channels;
        bool vertical;
        std::vector<std::uint32_t> values;
    };
    const Case cases[] = {
        {16, leftHeavy, 2, false, {32752, 10917}},
        {16, rightHeavy, 2, false, {10917, 32752}},
        {16, 0.0f, 2, false, {32752, 32752}},
        {16, -1.0f, 2, false, {32752, 0}},
        {32, 0.0f, 2, false, {65504, 65504}},
        {40, 0.0f, 1, false, {65504}},  // beyond the last step: the last step
        {-3, 0.0f, 1, false, {0}},
        {16, leftHeavy, 1, false, {32752}},  // one channel has no balance
        {30, 0.0f, 1, true, {4094}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mixer::FaderValues(scale, c.position, c.balance, c.channels, c.vertical), c.values)
            << "position " << c.position << " balance " << c.balance;
    }
}

// Round trip over every position 0..32 at several balances. At balance 1.0 the quieter channel is
// 0, yet the position still comes back from the louder one.
TEST(FaderScale, EveryPositionReadsBackAsWritten) {
    const FaderScale scale = *FaderScale::From(0, 65535, 32);
    for (float balance : {-0.9f, -0.667f, 0.0f, 0.25f, 1.0f}) {
        for (int p = 0; p <= scale.steps; ++p) {
            const auto values = mixer::FaderValues(scale, p, balance, 2);
            EXPECT_EQ(mixer::ReadFader(scale, values).position, p) << "balance " << balance;
        }
    }
}

}  // namespace
