// GIF89a encoding: a fixed palette (6x6x6 cube plus greys), nearest-colour mapping, LZW.
#include "GifWriter.h"

#include <map>

namespace {

// Builds 216 cube colours in steps of 51 (0 to 255 per channel), then 40 greys. Index 216 gives 0
// and index 255 gives 39 × 255 / 39 = 255, so 256 entries in all.
std::vector<QRgb> Palette() {
    std::vector<QRgb> palette;
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                palette.push_back(qRgb(r * 51, g * 51, b * 51));
            }
        }
    }
    while (palette.size() < 256) {
        const int v = static_cast<int>((palette.size() - 216) * 255 / 39);
        palette.push_back(qRgb(v, v, v));
    }
    return palette;
}

// Scans all entries for the smallest weighted squared distance, with green weighted 4, red 3 and
// blue 2. Because of the strict "<", a tie keeps the lower index.
int Nearest(const std::vector<QRgb>& palette, QRgb c) {
    int best = 0;
    int bestDist = 1 << 30;
    for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
        const int dr = qRed(c) - qRed(palette[i]);
        const int dg = qGreen(c) - qGreen(palette[i]);
        const int db = qBlue(c) - qBlue(palette[i]);
        const int d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

// Writes the low 16 bits little-endian, the byte order GIF fields use.
void Put16(QByteArray& out, int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

// Packs codes least significant bit first, as GIF LZW data is laid out. After each Write fewer
// than 8 bits stay buffered, so codes of up to 12 bits fit in the 32-bit buffer.
class BitWriter {
public:
    void Write(int code, int bits) {
        buffer_ |= static_cast<std::uint32_t>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            bytes_.push_back(static_cast<char>(buffer_ & 0xFF));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }
    // Bits above count_ are already zero after the shifts, so the last partial byte is padded with
    // zeros.
    QByteArray Finish() {
        if (count_ > 0) {
            bytes_.push_back(static_cast<char>(buffer_ & 0xFF));
        }
        return bytes_;
    }

private:
    QByteArray bytes_;
    std::uint32_t buffer_ = 0;
    int count_ = 0;
};

// The dictionary maps (prefix code, next index) to a code. Codes 0 to 255 are the palette indices
// themselves, 256 is clear, 257 is end, and new strings start at 258. Codes start at 9 bits wide.
QByteArray Lzw(const std::vector<unsigned char>& indices) {
    const int minCodeSize = 8;
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    BitWriter writer;
    std::map<std::pair<int, int>, int> table;
    int next = end + 1;
    int bits = minCodeSize + 1;
    writer.Write(clear, bits);
    int prefix = -1;
    for (unsigned char c : indices) {
        if (prefix < 0) {
            prefix = c;
            continue;
        }
        auto it = table.find({prefix, c});
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        writer.Write(prefix, bits);
        if (next < 4096) {
            table[{prefix, c}] = next++;
            // The width grows by one bit once next passes 1 << bits, up to 12. For example, 9-bit
            // codes are used until next reaches 513.
            if (next > (1 << bits) && bits < 12) {
                ++bits;
            }
        } else {
            writer.Write(clear, bits);
            table.clear();
            next = end + 1;
            bits = minCodeSize + 1;
        }
        prefix = c;
    }
    // With no pixels this is skipped, and the stream is only clear followed by end.
    if (prefix >= 0) {
        writer.Write(prefix, bits);
    }
    writer.Write(end, bits);
    QByteArray data = writer.Finish();
    QByteArray out;
    out.append(static_cast<char>(minCodeSize));
    // The data goes out in sub-blocks of at most 255 bytes, each led by its length, and a zero
    // byte ends the sequence. For example, 600 bytes become blocks of 255, 255 and 90.
    for (int pos = 0; pos < data.size(); pos += 255) {
        const int n = std::min<int>(255, static_cast<int>(data.size()) - pos);
        out.append(static_cast<char>(n));
        out.append(data.mid(pos, n));
    }
    out.append('\0');
    return out;
}

}  // namespace

// Emits the header and logical screen, the global palette and the optional looping block. Then,
// for each frame, it writes an optional graphic control block, the image descriptor and the LZW
// data, and ends with the ";" trailer.
QByteArray WriteGif(int width, int height, const std::vector<GifFrame>& frames, bool loop) {
    // The palette is built once, on the first call, and reused by later calls.
    static const std::vector<QRgb> palette = Palette();
    QByteArray out("GIF89a");
    Put16(out, width);
    Put16(out, height);
    // Sets the global table flag with colour resolution 7 and table size 7, that is 2^(7+1) = 256
    // entries, matching the palette.
    out.append(static_cast<char>(0xF7));  // global table of 256 colours
    out.append('\0');
    out.append('\0');
    for (QRgb c : palette) {
        out.append(static_cast<char>(qRed(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qBlue(c)));
    }
    // The two zero bytes are a loop count of 0, followed by the block terminator. A single frame
    // never gets this block.
    if (loop && frames.size() > 1) {
        out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
        out.append('\0');
        out.append('\0');
        out.append('\0');
    }
    // The cache lives for the whole call, so each distinct colour runs Nearest's scan only once
    // across all frames.
    std::map<QRgb, int> cache;
    for (const GifFrame& frame : frames) {
        const QImage image = frame.image.convertToFormat(QImage::Format_RGB32);
        if (frame.delay >= 0) {
            out.append("\x21\xF9\x04", 3);
            // The disposal is kept to 3 bits and placed in bits 2 to 4. No transparency flag is
            // set, and the transparent index is 0.
            out.append(static_cast<char>((frame.disposal & 7) << 2));
            Put16(out, frame.delay);
            out.append('\0');
            out.append('\0');
        }
        out.append(',');
        Put16(out, frame.offset.x());
        Put16(out, frame.offset.y());
        Put16(out, image.width());
        Put16(out, image.height());
        // Flags 0 mean no local colour table and no interlacing.
        out.append('\0');
        std::vector<unsigned char> indices;
        indices.reserve(static_cast<std::size_t>(image.width() * image.height()));
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Alpha is forced to opaque, so pixels that differ only in alpha share one cache
                // entry and one palette index.
                const QRgb c = line[x] | 0xFF000000u;
                auto it = cache.find(c);
                if (it == cache.end()) {
                    it = cache.emplace(c, Nearest(palette, c)).first;
                }
                indices.push_back(static_cast<unsigned char>(it->second));
            }
        }
        out.append(Lzw(indices));
    }
    out.append(';');
    return out;
}
