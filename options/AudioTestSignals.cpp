// The audio device test's tone and level meter.
#include "options/AudioTestSignals.h"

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
    long long high = 0;
    for (std::size_t i = 0; i < size; ++i) {
        high += (block[i] & 0x80) ? 1 : 0;
    }
    const long long half = static_cast<long long>(size) / 2;
    long long level = (high - half) * 150 / static_cast<long long>(size);
    if (level < 0) {
        level = 0;
    }
    return static_cast<int>(level > 100 ? 100 : level);
}

int DeviceIdOfEntry(int entry, std::size_t deviceCount) {
    if (entry <= 0 || static_cast<std::size_t>(entry) > deviceCount) {
        return -1;
    }
    return entry - 1;
}

}  // namespace audiotest
