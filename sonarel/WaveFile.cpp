// WAVE reading for local file play.
#include "sonarel/WaveFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace sonarel {
namespace {

// Upper limit for ReadWaveFile: 64 << 20 = 67,108,864 bytes (64 MiB). The check runs after each
// appended block, so reading stops as soon as the total passes it.
constexpr std::size_t kMaxFileBytes = 64u << 20;

// Reads a little-endian 32-bit value from the four bytes at `at`. Each byte goes through unsigned
// char first so that a byte of 0x80 or more is not sign-extended into the higher bits.
std::uint32_t Le32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t Le16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

// Values from the fmt chunk: the channel count, the samples per second of one channel, and the
// bits per sample.
struct Format {
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned bits = 0;
};

}  // namespace

std::optional<std::vector<std::int16_t>> DecodeWave(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
        return std::nullopt;
    }
    std::optional<Format> format;
    std::string_view data;
    bool haveData = false;
    // Walks the chunks after the 12-byte RIFF header and stops at the first data chunk. A fmt
    // chunk that comes after the data chunk is never reached, so such a file is refused below.
    for (std::size_t at = 12; at + 8 <= bytes.size() && !haveData;) {
        const std::string_view id = bytes.substr(at, 4);
        const std::size_t size = Le32(bytes, at + 4);
        const std::size_t body = at + 8;
        // A declared size that runs past the end of the bytes is clamped to what is really there.
        const std::size_t available = std::min(size, bytes.size() - body);
        if (id == "fmt ") {
            // The PCM format tag is 1. Offsets 2, 4 and 14 of the fmt body hold the channel count,
            // the rate and the bits, so a body shorter than 16 bytes is refused.
            if (available < 16 || Le16(bytes, body) != 1) {
                return std::nullopt;  // not plain PCM
            }
            format = Format{Le16(bytes, body + 2), Le32(bytes, body + 4), Le16(bytes, body + 14)};
        } else if (id == "data") {
            data = bytes.substr(body, available);  // a file cut short plays what it has
            haveData = true;
        }
        at = body + size + (size & 1);  // chunks are padded to an even length
    }
    // Only 1 to 8 channels, 1000 to 384000 Hz, and 8 or 16 bits are decoded.
    if (!format || !haveData || format->channels == 0 || format->channels > 8 || format->rate < 1000 ||
        format->rate > 384000 || (format->bits != 8 && format->bits != 16)) {
        return std::nullopt;
    }
    // Bytes per frame, for example 2 channels × 2 bytes = 4. A trailing partial frame is dropped
    // by the division.
    const std::size_t frameBytes = format->channels * (format->bits / 8);
    const std::size_t frames = data.size() / frameBytes;
    if (frames == 0) {
        return std::nullopt;
    }
    std::vector<std::int16_t> mono(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        long sum = 0;
        for (unsigned c = 0; c < format->channels; ++c) {
            const std::size_t at = f * frameBytes + c * (format->bits / 8);
            // 8-bit WAVE samples are unsigned with 128 as silence. Byte 255 becomes 127 × 256 =
            // 32512 and byte 0 becomes -32768. 16-bit samples are read as signed.
            sum += format->bits == 8 ? (static_cast<unsigned char>(data[at]) - 128) * 256
                                     : static_cast<std::int16_t>(Le16(data, at));
        }
        // The channel average is an integer division, so it truncates toward zero.
        mono[f] = static_cast<std::int16_t>(sum / static_cast<long>(format->channels));
    }
    if (format->rate == kWavePlayRate) {
        return mono;
    }
    // Source frames per output sample. For 44100 Hz the step is 5.5125, so 44100 frames give 8000
    // output samples. At least one sample is always produced.
    const double step = static_cast<double>(format->rate) / kWavePlayRate;
    const auto count = std::max<std::size_t>(1, static_cast<std::size_t>(frames / step));
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double pos = i * step;
        // Both clamps keep `left` and `right` inside `mono`. At the last frame `right` equals
        // `left`, so the sample is copied unchanged.
        const auto left = std::min(static_cast<std::size_t>(pos), frames - 1);
        const std::size_t right = std::min(left + 1, frames - 1);
        const double t = pos - static_cast<double>(left);
        // Linear interpolation. Output index 1 at a 44100 Hz source has pos 5.5125, so left is 5
        // and t is 0.5125, and the result lies just past the middle from mono[5] toward mono[6].
        out[i] = static_cast<std::int16_t>(mono[left] + (mono[right] - mono[left]) * t);
    }
    return out;
}

std::optional<std::vector<std::int16_t>> ReadWaveFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes;
    char chunk[65536];
    // The last read fails on a short final block, but gcount is still positive, so that block is
    // appended before the loop ends.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kMaxFileBytes) {
            return std::nullopt;
        }
    }
    return DecodeWave(bytes);
}

}  // namespace sonarel
