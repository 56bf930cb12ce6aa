// One video frame as the video window draws it: 32-bit RGBx pixels, rows packed (stride = width * 4).
#pragma once

#include <cstdint>
#include <vector>

struct VideoFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};
