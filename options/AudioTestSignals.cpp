// The audio device test's tone and level meter.
#include "options/AudioTestSignals.h"

#include <algorithm>
#include <cmath>

namespace audiotest {

std::vector<std::uint8_t> MakeTestTone() {
    // Filled whole: what follows the tone is silence, never whatever the memory held.
    std::vector<std::uint8_t> tone(kToneBytes, 128);
    for (std::size_t i = 0; i < static_cast<std::size_t>(kSampleRate); ++i) {
        const unsigned bit = (i % 600 >= 400) ? 4u : 8u;
        tone[i] = (i & bit) ? 130 : 50;
    }
    return tone;
}

int BlockLevel(const std::uint8_t* block, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    double sum = 0;
    double squares = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const double v = block[i];
        sum += v;
        squares += v * v;
    }
    const double mean = sum / static_cast<double>(size);
    const double variance = squares / static_cast<double>(size) - mean * mean;
    const double rms = variance > 0 ? std::sqrt(variance) : 0.0;
    // Full scale of 8-bit samples: a square wave from 0 to 256 around the middle.
    const double belowFullScale = rms > 0 ? 20.0 * std::log10(rms / 128.0) : -kMeterRangeDb;
    const double level = (belowFullScale + kMeterRangeDb) * 100.0 / kMeterRangeDb;
    return static_cast<int>(std::lround(std::clamp(level, 0.0, 100.0)));
}

int DeviceIdOfEntry(int entry, std::size_t deviceCount) {
    if (entry <= 0 || static_cast<std::size_t>(entry) > deviceCount) {
        return -1;
    }
    return entry - 1;
}

}  // namespace audiotest
