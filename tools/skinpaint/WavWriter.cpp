// Synthesis of tone sequences into a PCM WAV file.
#include "WavWriter.h"

#include <cmath>
#include <cstdint>

namespace {
// Every file is mono 16-bit PCM at this sample rate.
constexpr int kRate = 8000;
// Writes the low bytes of v little-endian, as WAV fields require.
void Put(QByteArray& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}
}  // namespace

QByteArray WriteToneWav(const std::vector<ToneSegment>& segments) {
    std::vector<std::int16_t> samples;
    for (const ToneSegment& s : segments) {
        // A 250 ms segment gives 8000 × 250 / 1000 = 2000 samples. The fade is 40 samples (5 ms)
        // at each end.
        const int n = kRate * s.milliseconds / 1000;
        const int fade = kRate * 5 / 1000;
        for (int i = 0; i < n; ++i) {
            double v = 0;
            // The tones are averaged so the sum stays within ±1. An empty list gives silence of
            // the segment's length.
            for (double f : s.frequencies) {
                v += std::sin(2 * M_PI * f * i / kRate);
            }
            if (!s.frequencies.empty()) {
                v /= static_cast<double>(s.frequencies.size());
            }
            double gain = 1.0;
            // A linear ramp in and out avoids clicks at segment joins. Each segment restarts its
            // phase at i = 0.
            if (i < fade) {
                gain = static_cast<double>(i) / fade;
            } else if (i > n - fade) {
                gain = static_cast<double>(n - i) / fade;
            }
            samples.push_back(static_cast<std::int16_t>(std::lround(v * gain * s.level * 32767)));
        }
    }
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    QByteArray out("RIFF");
    // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data.
    // Further on, 16000 is the byte rate and 2 the bytes per sample.
    Put(out, 36 + dataBytes, 4);
    out.append("WAVEfmt ");
    Put(out, 16, 4);
    Put(out, 1, 2);  // PCM
    Put(out, 1, 2);  // mono
    Put(out, kRate, 4);
    Put(out, kRate * 2, 4);
    Put(out, 2, 2);
    Put(out, 16, 2);
    out.append("data");
    Put(out, dataBytes, 4);
    for (std::int16_t s : samples) {
        Put(out, static_cast<std::uint16_t>(s), 2);
    }
    return out;
}
