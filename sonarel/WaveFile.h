// The samples of a WAVE file in the one format the engine plays: 8 kHz mono signed 16-bit.
// PCM files of 8 or 16 bits, any channel count and rate are converted (channels averaged, the
// rate changed by linear interpolation); anything else is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonarel {

inline constexpr int kWavePlayRate = 8000;

// Nothing when `bytes` is not a PCM WAVE file with at least one sample.
std::optional<std::vector<std::int16_t>> DecodeWave(std::string_view bytes);
// Nothing when the file cannot be read, is over 64 MiB, or is not one DecodeWave accepts.
std::optional<std::vector<std::int16_t>> ReadWaveFile(const std::string& path);

}  // namespace sonarel
