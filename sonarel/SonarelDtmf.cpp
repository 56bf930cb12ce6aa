// In-band DTMF: the row and column tones of a digit mixed into outgoing 8 kHz audio.
#include <algorithm>
#include <cmath>

#include "sonarel/SonarelTap.h"

namespace {

// digit -> (row, column) frequencies: 0-9, '*' (10), '#' (11), A-D (12-15).
constexpr double kRow[4] = {697, 770, 852, 941};
constexpr double kColumn[4] = {1209, 1336, 1477, 1633};
constexpr int kKeyRow[16] = {3, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 0, 1, 2, 3};
constexpr int kKeyColumn[16] = {1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 2, 3, 3, 3, 3};

}  // namespace

void MixDtmfTone(int digit, int16_t* samples, size_t count, uint64_t position) {
    if (digit < 0 || digit > 15) {
        return;
    }
    const double low = kRow[kKeyRow[digit]];
    const double high = kColumn[kKeyColumn[digit]];
    constexpr double kTwoPi = 6.283185307179586;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(position + i) / 8000.0;
        // Each tone at about -10 dBFS, as a telephone keypad would send them.
        const double tone = 0.3 * 32767.0 * (std::sin(kTwoPi * low * t) + std::sin(kTwoPi * high * t)) / 2.0;
        const double mixed = samples[i] * 0.3 + tone;
        samples[i] = static_cast<int16_t>(std::clamp(mixed, -32768.0, 32767.0));
    }
}
