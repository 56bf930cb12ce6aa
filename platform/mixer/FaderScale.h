// The arithmetic between a volume control's values and a fader's steps: a control range cut into
// steps, the louder channel giving the position, and the balance between left and right kept
// when the position is written back.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace mixer {

struct FaderScale {
    int range = 0;  // control maximum - control minimum
    int steps = 0;  // the fader runs 0..steps
    int delta = 0;  // control units per step (range / steps, truncated)

    // Nothing when the control cannot be cut into steps (no steps, or a step of zero units).
    static std::optional<FaderScale> From(std::uint32_t minimum, std::uint32_t maximum, int steps);
};

struct FaderReading {
    int position = 0;
    // (right - left) / louder channel, -1..1; nothing when it cannot be told (one channel, or
    // silence), in which case the last balance stays.
    std::optional<float> balance;
};

// The fader position for the control's values (one per channel, left then right); a vertical
// fader counts from the other end.
FaderReading ReadFader(const FaderScale& scale, const std::vector<std::uint32_t>& values,
                       bool vertical = false);

// The control values for a fader position, the balance kept: the louder side gets
// position x delta, the other side its share of it.
std::vector<std::uint32_t> FaderValues(const FaderScale& scale, int position, float balance, int channels,
                                       bool vertical = false);

}  // namespace mixer
