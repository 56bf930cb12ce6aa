// Fader arithmetic over a volume control's values.
#include "platform/mixer/FaderScale.h"

#include <algorithm>

namespace mixer {

std::optional<FaderScale> FaderScale::From(std::uint32_t minimum, std::uint32_t maximum, int steps) {
    if (maximum <= minimum || steps <= 0) {
        return std::nullopt;
    }
    FaderScale scale;
    // The span is capped at the largest int so it fits `range`. For example, minimum 0 and maximum
    // 65535 give a range of 65535.
    scale.range = static_cast<int>(std::min<std::uint32_t>(maximum - minimum, 0x7FFFFFFF));
    scale.steps = steps;
    // A range of 65535 with 100 steps gives a delta of 655. The 35 units left over are never
    // reached by any position.
    scale.delta = scale.range / steps;
    if (scale.delta == 0) {
        return std::nullopt;  // finer steps than units: every position would read as 0
    }
    return scale;
}

FaderReading ReadFader(const FaderScale& scale, const std::vector<std::uint32_t>& values, bool vertical) {
    FaderReading reading;
    if (values.empty() || scale.delta <= 0) {
        return reading;
    }
    std::uint32_t v = values[0];
    if (values.size() >= 2) {
        const std::uint32_t left = values[0];
        const std::uint32_t right = values[1];
        // With two or more channels, the louder of the first two sets the level. Any channels past
        // the first two are not read.
        v = std::max(left, right);
        if (v > 0) {
            // With left 400 and right 200, v is 400 and the balance is (200 - 400) / 400 = -0.5.
            // When both are 0, the balance stays empty.
            reading.balance = (static_cast<float>(right) - static_cast<float>(left)) / static_cast<float>(v);
        }
    }
    // Division truncates and the result is capped at steps. With delta 655, a value of 1000 reads
    // as 1 and a value of 65535 reads as 100.
    const int position = std::min(static_cast<int>(v / static_cast<std::uint32_t>(scale.delta)), scale.steps);
    reading.position = vertical ? scale.steps - position : position;
    return reading;
}

std::vector<std::uint32_t> FaderValues(const FaderScale& scale, int position, float balance, int channels,
                                       bool vertical) {
    int p = std::clamp(position, 0, scale.steps);
    if (vertical) {
        // The same inversion as in ReadFader, so a position that was read and then written maps
        // back to the same end.
        p = scale.steps - p;
    }
    const double value = static_cast<double>(p) * scale.delta;
    if (channels < 2) {
        return {static_cast<std::uint32_t>(value)};
    }
    const double b = std::clamp(static_cast<double>(balance), -1.0, 1.0);
    double left = value;
    double right = value;
    // Only the quieter side is scaled. At value 400 with balance -0.5, left stays 400 and right
    // becomes 200, and ReadFader reads that back as -0.5.
    if (b > 0) {
        left = (1.0 - b) * value;
    } else {
        right = (1.0 + b) * value;
    }
    // Every channel past the first two gets the full value.
    std::vector<std::uint32_t> values(static_cast<std::size_t>(channels), static_cast<std::uint32_t>(value));
    values[0] = static_cast<std::uint32_t>(left);
    values[1] = static_cast<std::uint32_t>(right);
    return values;
}

}  // namespace mixer
