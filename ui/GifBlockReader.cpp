// GIF block walking with bounds checks on every read.
#include "ui/GifBlockReader.h"

namespace {

// A cursor over the GIF bytes. Byte, U16, SubBlocks, KindAt and BlockLength read at explicit
// offsets and never move it; NextGraphicBlock advances pos_ and set rewinds it.
class Walker {
public:
    Walker(const std::uint8_t* data, std::size_t size, std::size_t start)
        : data_(data), size_(size), pos_(start) {}

    std::size_t pos() const { return pos_; }
    void set(std::size_t p) { pos_ = p; }

    // False for an offset at or past the end, leaving out untouched.
    bool Byte(std::size_t at, std::uint8_t& out) const {
        if (at >= size_) {
            return false;
        }
        out = data_[at];
        return true;
    }
    // Little-endian, as GIF stores its 16-bit fields; both bytes must lie inside the data.
    bool U16(std::size_t at, int& out) const {
        if (at + 1 >= size_) {
            return false;
        }
        out = data_[at] | (data_[at + 1] << 8);
        return true;
    }
    // Length of a chain of data sub-blocks starting at `at`, including the terminating zero block.
    bool SubBlocks(std::size_t at, std::size_t& length) const {
        // Each sub-block is a count byte followed by that many bytes; a zero count ends the chain.
        // For bytes 3, a, b, c, 0 the length is (3+1) + (0+1) = 5.
        length = 0;
        for (;;) {
            std::uint8_t n;
            if (!Byte(at + length, n)) {
                return false;
            }
            length += static_cast<std::size_t>(n) + 1;
            if (n == 0) {
                return true;
            }
            // Stops when a sub-block's data would run past the end, before trying to read the next
            // count byte.
            if (at + length > size_) {
                return false;
            }
        }
    }

    // Chosen from the first byte (image, trailer or extension introducer) and, for an extension,
    // its label byte.
    enum class Kind { Application, Comment, Control, PlainText, Image, Trailer, Unknown };
    Kind KindAt(std::size_t at) const {
        std::uint8_t b0;
        if (!Byte(at, b0)) {
            return Kind::Unknown;
        }
        if (b0 == 0x2C) {
            return Kind::Image;
        }
        if (b0 == 0x3B) {
            return Kind::Trailer;
        }
        std::uint8_t b1;
        // An extension needs its label byte; without it, or with any other first byte, the kind is
        // Unknown.
        if (b0 != 0x21 || !Byte(at + 1, b1)) {
            return Kind::Unknown;
        }
        switch (b1) {
            case 0xFF:
                return Kind::Application;
            case 0xFE:
                return Kind::Comment;
            case 0xF9:
                return Kind::Control;
            case 0x01:
                return Kind::PlainText;
            default:
                return Kind::Unknown;
        }
    }
    // Length of the block at `at`, or nothing when it is unknown or runs past the data.
    std::optional<std::size_t> BlockLength(std::size_t at) const {
        // Each kind has a fixed header before its sub-block chain (14 bytes for application, 2 for
        // comment, 15 for plain text). The graphic control extension is taken as 8 bytes whole.
        std::size_t sub = 0;
        std::size_t len = 0;
        switch (KindAt(at)) {
            case Kind::Application:
                if (!SubBlocks(at + 14, sub)) {
                    return std::nullopt;
                }
                len = 14 + sub;
                break;
            case Kind::Comment:
                if (!SubBlocks(at + 2, sub)) {
                    return std::nullopt;
                }
                len = 2 + sub;
                break;
            case Kind::Control:
                len = 8;
                break;
            case Kind::PlainText:
                if (!SubBlocks(at + 15, sub)) {
                    return std::nullopt;
                }
                len = 15 + sub;
                break;
            case Kind::Image: {
                std::uint8_t packed;
                if (!Byte(at + 9, packed)) {
                    return std::nullopt;
                }
                // Bit 0x80 flags a local colour table of 3 × 2^(n+1) bytes, n being the low three
                // bits: n = 7 gives 768 bytes, n = 1 gives 12.
                const std::size_t table = (packed & 0x80) ? 3u * (1u << ((packed & 7) + 1)) : 0;
                // One byte of LZW code size follows the descriptor and its table.
                if (!SubBlocks(at + 10 + table + 1, sub)) {
                    return std::nullopt;
                }
                // 10 descriptor bytes, the local table, 1 code-size byte, then the image data
                // sub-blocks.
                len = 11 + table + sub;
                break;
            }
            case Kind::Trailer:
                len = 1;
                break;
            case Kind::Unknown:
                return std::nullopt;
        }
        // Catches fixed-length blocks such as the 8-byte control extension that would end past the
        // data.
        if (at + len > size_) {
            return std::nullopt;
        }
        return len;
    }

    // One graphic block from the parse position: control extension (if any) to the end of the
    // image or plain-text block. Advances past it.
    bool NextGraphicBlock(GifFrameBlock& frame, std::size_t& begin, std::size_t& end) {
        // Skip application and comment extensions.
        for (;;) {
            const Kind k = KindAt(pos_);
            if (k == Kind::Application || k == Kind::Comment) {
                auto len = BlockLength(pos_);
                if (!len) {
                    return false;
                }
                pos_ += *len;
                continue;
            }
            if (k == Kind::Unknown || k == Kind::Trailer) {
                return false;
            }
            break;
        }
        // begin includes the control extension, so the cut frame keeps its delay and disposal.
        begin = pos_;
        // Reset so that a block without a control extension reports delay -1 and disposal 0.
        frame = GifFrameBlock();
        if (KindAt(pos_) == Kind::Control) {
            std::uint8_t packed;
            if (!Byte(pos_ + 3, packed) || !U16(pos_ + 4, frame.delay)) {
                return false;
            }
            // Bits 2 to 4 of the control extension's packed byte.
            frame.disposal = (packed >> 2) & 7;
            auto len = BlockLength(pos_);
            if (!len) {
                return false;
            }
            pos_ += *len;
            // Application and comment blocks may sit between the control extension and its image;
            // a second control extension there ends the walk.
            for (;;) {
                const Kind k = KindAt(pos_);
                if (k == Kind::Application || k == Kind::Comment) {
                    auto skip = BlockLength(pos_);
                    if (!skip) {
                        return false;
                    }
                    pos_ += *skip;
                    continue;
                }
                if (k == Kind::Unknown || k == Kind::Trailer || k == Kind::Control) {
                    return false;
                }
                break;
            }
        }
        const Kind k = KindAt(pos_);
        if (k != Kind::Image && k != Kind::PlainText) {
            return false;
        }
        if (k == Kind::Image) {
            // A plain-text block leaves left, top, width and height at 0.
            if (!U16(pos_ + 1, frame.left) || !U16(pos_ + 3, frame.top) || !U16(pos_ + 5, frame.width) ||
                !U16(pos_ + 7, frame.height)) {
                return false;
            }
        }
        auto len = BlockLength(pos_);
        if (!len) {
            return false;
        }
        pos_ += *len;
        end = pos_;
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_;
};

}  // namespace

// Two passes: the first counts the graphic blocks; only with two or more does a second pass from
// the same start cut them into frames.
std::optional<GifStructure> ReadGifStructure(const std::uint8_t* data, std::size_t size) {
    // 13 bytes are the header and logical screen descriptor; only "GIF" is checked, not the
    // version bytes.
    if (data == nullptr || size < 13 || data[0] != 'G' || data[1] != 'I' || data[2] != 'F') {
        return std::nullopt;
    }
    GifStructure gif;
    gif.screenWidth = data[6] | (data[7] << 8);
    gif.screenHeight = data[8] | (data[9] << 8);
    const std::uint8_t packed = data[10];
    // Same rule as a local table: the low bits at 7 give 768 bytes, and the first block starts at
    // 13 + 768 = 781.
    gif.colorTableSize = (packed & 0x80) ? 3 * (1 << ((packed & 7) + 1)) : 0;
    const std::size_t headerLength = 13 + static_cast<std::size_t>(gif.colorTableSize);
    // A global table that runs past the data returns the sizes with zero graphic blocks.
    if (headerLength > size) {
        return gif;  // a header without blocks: no graphic block
    }
    Walker walker(data, size, headerLength);
    GifFrameBlock frame;
    std::size_t begin = 0;
    std::size_t end = 0;
    // Counting stops at the first block that is unknown or fails its bounds, so graphic blocks
    // after damaged bytes are neither counted nor cut.
    while (walker.NextGraphicBlock(frame, begin, end)) {
        ++gif.graphicBlockCount;
    }
    // A still image or one with no readable block keeps frames empty.
    if (gif.graphicBlockCount <= 1) {
        return gif;
    }
    walker.set(headerLength);
    // The walk is the same as the count's, so frames ends up with graphicBlockCount entries.
    while (walker.NextGraphicBlock(frame, begin, end)) {
        // Each frame is the shared header and global table, its own blocks, and one trailer byte:
        // a 781-byte header and a 500-byte block make 1282 bytes.
        frame.gif.reserve(headerLength + (end - begin) + 1);
        frame.gif.assign(data, data + headerLength);
        frame.gif.insert(frame.gif.end(), data + begin, data + end);
        frame.gif.push_back(0x3B);
        gif.frames.push_back(std::move(frame));
    }
    return gif;
}

// Delays under 5 hundredths, including -1 for no control extension, show for 100 ms: delay 2 gives
// 100, and delay 10 also gives 100.
int GifFrameDelayMs(int delay) {
    return delay >= 5 ? delay * 10 : 100;
}
