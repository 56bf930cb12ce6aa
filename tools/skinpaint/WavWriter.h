// Tones and their WAV files (8 kHz, 16-bit, mono PCM).
#pragma once

#include <QByteArray>
#include <vector>

struct ToneSegment {
    std::vector<double> frequencies;  // summed sines; empty = silence
    int milliseconds;
    double level = 0.35;  // peak of the sum, 0-1
};

// Segments in order, each with 5 ms fades so that no click is heard.
QByteArray WriteToneWav(const std::vector<ToneSegment>& segments);
