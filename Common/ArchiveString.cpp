// CArchive-style strings and integers in a byte buffer.
#include "Common/ArchiveString.h"

namespace {
// Writes the low `bytes` bytes of value, least significant first; any higher bytes are dropped.
void AppendLe(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}
}  // namespace

void AppendArchiveString(std::string& out, std::string_view bytes) {
    const uint64_t n = bytes.size();
    // Picks the shortest prefix form. A length of 254 is the single byte FE. A length of 300
    // becomes FF, then 2C 01. Lengths from 0xFFFE up use FF, FF FF and four length bytes, because
    // 0xFF, 0xFFFE and 0xFFFF are markers in the shorter fields.
    if (n < 0xFF) {
        AppendLe(out, n, 1);
    } else if (n < 0xFFFE) {
        AppendLe(out, 0xFF, 1);
        AppendLe(out, n, 2);
    } else {
        AppendLe(out, 0xFF, 1);
        AppendLe(out, 0xFFFF, 2);
        AppendLe(out, n, 4);
    }
    out.append(bytes);
}

void AppendArchiveInt32(std::string& out, int32_t value) {
    // Stored as its two's-complement bit pattern, so -1 becomes FF FF FF FF.
    AppendLe(out, static_cast<uint32_t>(value), 4);
}

bool ArchiveReader::Take(std::size_t n, std::string_view& out) {
    // Written as a subtraction because offset_ only advances by what was taken, so it never passes
    // the end. A failed take leaves offset_ where it was.
    if (in_.size() - offset_ < n) {
        error_ = "file ends early at byte " + std::to_string(offset_);
        return false;
    }
    out = in_.substr(offset_, n);
    offset_ += n;
    return true;
}

bool ArchiveReader::ReadLe(std::size_t n, uint64_t& value) {
    std::string_view bytes;
    if (!Take(n, bytes)) {
        return false;
    }
    // Assembles the taken bytes little-endian, so 2C 01 gives 300.
    value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return true;
}

bool ArchiveReader::ReadString(std::string& bytes) {
    const std::size_t start = offset_;
    uint64_t length = 0;
    bool ok = ReadLe(1, length);
    // Each marker opens the next wider field, mirroring the forms AppendArchiveString writes.
    if (ok && length == 0xFF) {
        ok = ReadLe(2, length);
        if (ok && length == 0xFFFE) {
            error_ = "Unicode string at byte " + std::to_string(start) + " (this file holds only ANSI text)";
            ok = false;
        } else if (ok && length == 0xFFFF) {
            ok = ReadLe(4, length);
            if (ok && length == 0xFFFFFFFF) {
                error_ = "string longer than 4 GiB at byte " + std::to_string(start);
                ok = false;
            }
        }
    }
    std::string_view text;
    if (ok && Take(static_cast<std::size_t>(length), text)) {
        bytes.assign(text);
        return true;
    }
    // Length fields may already have been consumed, so the offset is rewound to where the string
    // began.
    offset_ = start;
    return false;
}

bool ArchiveReader::ReadInt32(int32_t& value) {
    const std::size_t start = offset_;
    uint64_t raw = 0;
    if (!ReadLe(4, raw)) {
        offset_ = start;
        return false;
    }
    // Reinterprets the low 32 bits, so FF FF FF FF reads back as -1.
    value = static_cast<int32_t>(static_cast<uint32_t>(raw));
    return true;
}
