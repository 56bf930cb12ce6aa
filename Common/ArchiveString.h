// The length-prefixed strings and integers of the stored files "Addr" and "Hist.dat" (an MFC
// CArchive stream, little-endian): a length byte below 255; else 0xFF and a 16-bit length below
// 0xFFFE; else 0xFF, 0xFFFF and a 32-bit length; then the bytes, no terminator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

void AppendArchiveString(std::string& out, std::string_view bytes);
void AppendArchiveInt32(std::string& out, int32_t value);

// Reads from `in` at `offset` (advanced past what was read). False, with `error` set and the
// offset unchanged, when the data ends early or uses a form this file never holds (Unicode
// strings, 64-bit lengths).
class ArchiveReader {
public:
    explicit ArchiveReader(std::string_view in) : in_(in) {}
    bool ReadString(std::string& bytes);
    bool ReadInt32(int32_t& value);
    std::size_t offset() const { return offset_; }
    bool AtEnd() const { return offset_ == in_.size(); }
    const std::string& error() const { return error_; }

private:
    bool Take(std::size_t n, std::string_view& out);
    bool ReadLe(std::size_t n, uint64_t& value);

    std::string_view in_;
    std::size_t offset_ = 0;
    std::string error_;
};
