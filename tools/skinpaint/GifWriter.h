// A small GIF89a writer (global 256-colour palette, LZW) for the program's animations and tests.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <vector>

struct GifFrame {
    QImage image;         // the frame's pixels; mapped to the nearest palette colour
    QPoint offset{0, 0};  // position in the logical screen
    int delay = 10;       // hundredths of a second; below 0: no graphic control extension
    int disposal = 1;     // 0-7 as in the format
};

// The whole file. A single frame without a control extension gives a still GIF.
QByteArray WriteGif(int width, int height, const std::vector<GifFrame>& frames, bool loop = true);
