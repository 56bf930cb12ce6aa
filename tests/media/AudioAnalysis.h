// Measurements for the audio tests: level, tone energy, and a tone written as a WAVE file.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace audiotest {

inline double RmsDbfs(const std::vector<int16_t>& pcm, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, pcm.size());
    if (to <= from) {
        return -200.0;
    }
    double sum = 0;
    for (size_t i = from; i < to; ++i) {
        sum += static_cast<double>(pcm[i]) * pcm[i];
    }
    const double rms = std::sqrt(sum / static_cast<double>(to - from)) / 32768.0;
    return rms > 0 ? 20.0 * std::log10(rms) : -200.0;
}

// Goertzel power of one frequency, in dB (relative; compare two of them).
inline double ToneDb(const std::vector<int16_t>& pcm, double frequency, size_t from = 0, size_t to = SIZE_MAX,
                     double rate = 8000.0) {
    const double k = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < pcm.size() && i < to; ++i) {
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

// The first channel of a 16-bit PCM WAVE file, and its rate. A writer that never finished its
// header (size 0) still gives the samples that are there. False when the file is no such WAVE.
inline bool ReadWav(const std::string& path, std::vector<int16_t>& pcm, int& rate) {
    pcm.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    std::string bytes;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
        bytes.append(buffer, n);
    }
    std::fclose(f);
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto u16 = [&](size_t at) {
        uint16_t v = 0;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        return false;
    }
    int channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        size_t size = u32(at + 4);
        const size_t body = at + 8;
        if (id == "fmt " && body + 16 <= bytes.size()) {
            channels = u16(body + 2);
            rate = static_cast<int>(u32(body + 4));
            bits = u16(body + 14);
        } else if (id == "data") {
            if (channels < 1 || bits != 16) {
                return false;
            }
            if (size == 0 || body + size > bytes.size()) {
                size = bytes.size() - body;
            }
            const size_t frame = 2 * static_cast<size_t>(channels);
            for (size_t p = body; p + frame <= body + size; p += frame) {
                pcm.push_back(static_cast<int16_t>(u16(p)));
            }
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

}  // namespace audiotest
