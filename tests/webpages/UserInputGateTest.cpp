// Links leaving a confined page open outside only on the user's own input, one per press.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webpages/UserInputGate.h"

namespace {

using std::chrono::milliseconds;

// Each case gets a fresh gate and replays its steps at fixed offsets from one start time, so the
// outcome does not hang on real timing. Every Take answer is collected as '+' or '-' and compared
// as one string.
TEST(UserInputGate, EachPressOpensAtMostOneLinkWithinItsTime) {
    // Steps at milliseconds after a start: 'p' press, 'r' release, 't' a link asks to open (the
    // expected answer follows as '+' or '-').
    struct Step {
        char what;
        int at;
        // Only 't' steps use this; presses and releases leave it blank and add nothing to either
        // string.
        char expected = ' ';
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } const cases[] = {
        {"no input: a script's click", {{'t', 0, '-'}, {'t', 10, '-'}}},
        {"a click opens one link", {{'p', 0}, {'r', 80}, {'t', 90, '+'}}},
        {"two links after one click: one", {{'p', 0}, {'r', 80}, {'t', 90, '+'}, {'t', 95, '-'}}},
        {"a script's burst after a key",
         {{'p', 0}, {'t', 5, '+'}, {'t', 6, '-'}, {'t', 7, '-'}, {'t', 8, '-'}}},
        {"each press its own link", {{'p', 0}, {'t', 10, '+'}, {'p', 500}, {'t', 510, '+'}, {'t', 520, '-'}}},
        {"presses do not add up", {{'p', 0}, {'p', 10}, {'t', 20, '+'}, {'t', 30, '-'}}},
        {"the release after a used press gives nothing",
         {{'p', 0}, {'t', 5, '+'}, {'r', 80}, {'t', 90, '-'}}},
        {"a release alone gives nothing", {{'r', 0}, {'t', 5, '-'}}},
        {"at the end of its time", {{'p', 0}, {'t', 5000, '+'}}},
        {"past its time", {{'p', 0}, {'t', 5001, '-'}, {'t', 5002, '-'}}},
        {"a held button counts from its release", {{'p', 0}, {'r', 9000}, {'t', 9050, '+'}}},
        {"a late link uses the press up all the same", {{'p', 0}, {'t', 6000, '-'}, {'t', 6001, '-'}}},
    };
    // One start time is shared by all cases; offsets are added to it, so the gate sees exact
    // millisecond gaps.
    const UserInputGate::Clock::time_point start = UserInputGate::Clock::now();
    for (const Case& c : cases) {
        UserInputGate gate;
        std::string got;
        std::string expected;
        for (const Step& step : c.steps) {
            const auto at = start + milliseconds(step.at);
            if (step.what == 'p') {
                gate.Press(at);
            } else if (step.what == 'r') {
                gate.Release(at);
            } else {
                // The cases expect one grant per press. The grant holds up to 5000 ms after the
                // press, or after the release of a held button: 5000 is granted, 5001 refused.
                got += gate.Take(at) ? '+' : '-';
                expected += step.expected;
            }
        }
        // The case name is printed with a mismatch, so a failing pattern can be found among the
        // dozen cases.
        EXPECT_EQ(got, expected) << c.name;
    }
}

}  // namespace
