// The audio device test's signals: the test tone it plays and the level it reads from recorded
// blocks. Both are 8-bit unsigned mono at 11025 samples per second (silence is 128).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audiotest {

inline constexpr int kSampleRate = 11025;
inline constexpr std::size_t kToneBytes = 22050;
inline constexpr std::size_t kBlockBytes = 2048;

// Two seconds: one second of the tone (each 600-sample period holds 400 samples of a square
// wave of period 16 and 200 of period 8, between 50 and 130), then one second of silence.
std::vector<std::uint8_t> MakeTestTone();

// The meter's level of one recorded block, 0 to 100: the loudness of the sound in it, on a
// decibel scale of 40 dB below full scale (0) to full scale (100), so that speech fills the middle
// of the bar. Loudness is the root mean square of the samples around their own mean: a constant
// block (silence at 128, or a microphone's offset) reads 0 however far from the middle it sits.
inline constexpr double kMeterRangeDb = 40.0;
int BlockLevel(const std::uint8_t* block, std::size_t size);

// The device id of a list entry: the list's first entry is the default device (-1), the others
// are the sound server's devices in order (0, 1, ...). -1 for an entry out of range.
int DeviceIdOfEntry(int entry, std::size_t deviceCount);

}  // namespace audiotest
