// Walks the block structure of a GIF and cuts an animated one into frames, each a small
// self-contained GIF (header, logical screen, global colour table, the frame's blocks, trailer).
// Every length is checked against the data before it is read: the data may come from the network.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

struct GifFrameBlock {
    int left = 0, top = 0, width = 0, height = 0;
    int delay = -1;                 // hundredths of a second; -1 without a graphic control extension
    int disposal = 0;               // 0-7
    std::vector<std::uint8_t> gif;  // the frame as a GIF of its own
};

struct GifStructure {
    int screenWidth = 0;
    int screenHeight = 0;
    int colorTableSize = 0;  // bytes of the global colour table
    int graphicBlockCount = 0;
    std::vector<GifFrameBlock> frames;  // filled only when there is more than one graphic block
};

// Nothing when the data is not a GIF (no "GIF" signature or a short header).
std::optional<GifStructure> ReadGifStructure(const std::uint8_t* data, std::size_t size);

// Milliseconds to show a frame: delay x 10 for a delay of 5 or more, else 100 (also for a
// frame without a delay).
int GifFrameDelayMs(int delay);
