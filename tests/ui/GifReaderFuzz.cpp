// Fuzz target: the GIF block reader on arbitrary bytes (advert pictures come from the network).
#include <cstddef>
#include <cstdint>

#include "ui/GifBlockReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto gif = ReadGifStructure(data, size);
    if (gif) {
        for (const auto& frame : gif->frames) {
            // Every frame is a complete GIF: header, frame bytes, trailer.
            if (frame.gif.size() < 14 || frame.gif.back() != 0x3B) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
