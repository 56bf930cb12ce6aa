// Hexadecimal digits of the stored forms (settings credentials, escaped registry values).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The value of one hexadecimal digit of either case, or -1 for any other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Appends the byte as two upper-case digits, the form the stored files have always used.
inline void AppendHexByte(std::string& out, std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
}

// The value of two digits ("7f" -> 127), or -1 when either is not a digit.
constexpr int HexByteValue(char high, char low) {
    const int hi = HexDigitValue(high);
    const int lo = HexDigitValue(low);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

}  // namespace platform
