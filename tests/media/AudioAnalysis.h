// Measurements for the audio tests: level, tone energy, and a tone written as a WAVE file.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace audiotest {

inline double RmsDbfs(const std::vector<int16_t>& pcm, size_t from = 0) {
    if (pcm.size() <= from) {
        return -200.0;
    }
    double sum = 0;
    for (size_t i = from; i < pcm.size(); ++i) {
        sum += static_cast<double>(pcm[i]) * pcm[i];
    }
    const double rms = std::sqrt(sum / static_cast<double>(pcm.size() - from)) / 32768.0;
    return rms > 0 ? 20.0 * std::log10(rms) : -200.0;
}

// Goertzel power of one frequency over 8 kHz samples, in dB (relative; compare two of them).
inline double ToneDb(const std::vector<int16_t>& pcm, double frequency, size_t from = 0) {
    const double k = 2.0 * std::cos(2.0 * M_PI * frequency / 8000.0);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < pcm.size(); ++i) {
        const double s0 = pcm[i] / 32768.0 + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return 10.0 * std::log10(power + 1e-12);
}

// A 16-bit mono 8 kHz WAVE file holding a sine tone.
inline bool WriteToneWav(const std::string& path, double frequency, double seconds, double amplitude = 0.5) {
    const uint32_t samples = static_cast<uint32_t>(seconds * 8000);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    auto put32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto put16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    put32(36 + samples * 2);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(16);
    put16(1);
    put16(1);
    put32(8000);
    put32(16000);
    put16(2);
    put16(16);
    std::fwrite("data", 1, 4, f);
    put32(samples * 2);
    for (uint32_t i = 0; i < samples; ++i) {
        put16(static_cast<uint16_t>(
            static_cast<int16_t>(amplitude * 32767 * std::sin(2.0 * M_PI * frequency * i / 8000.0))));
    }
    return std::fclose(f) == 0;
}

}  // namespace audiotest
