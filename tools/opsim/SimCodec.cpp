// The simulator's side of the text protocol's encodings.
#include "tools/opsim/SimCodec.h"

#include <cctype>
#include <cstdio>

#include "Common/TextConversion.h"
#include "platform/HexDigits.h"

namespace opsim {

using platform::HexDigitValue;

// Only text after the first '?' is split, and a URL without one gives no fields. Values are not
// decoded here. "/a?x=1&y" gives (x, "1") and (y, "").
std::vector<std::pair<std::string, std::string>> SplitQuery(std::string_view url) {
    std::vector<std::pair<std::string, std::string>> fields;
    const std::size_t q = url.find('?');
    if (q == std::string_view::npos) {
        return fields;
    }
    for (const std::string& pair : Split(url.substr(q + 1), '&')) {
        const std::size_t eq = pair.find('=');
        if (eq == std::string::npos) {
            fields.emplace_back(pair, "");
        } else {
            fields.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        }
    }
    return fields;
}

// For duplicate keys the first one wins; nullopt tells an absent key from an empty value.
std::optional<std::string> FindKey(const std::vector<std::pair<std::string, std::string>>& fields,
                                   std::string_view key) {
    for (const auto& [k, v] : fields) {
        if (k == key) {
            return v;
        }
    }
    return std::nullopt;
}

// The hex uses mixed widths. A '0' starts a three-character byte "0hh", except "0f", which is the
// byte 0x0f. '8', '9' or 'a'..'f' starts a two-character byte, and '1'..'7' each stand alone for
// bytes 1..7. For example, "3a1" gives bytes 3 and 0xa1. The bytes are read as GBK.
std::optional<std::string> HexDecode(std::string_view hex) {
    std::string bytes;
    std::size_t i = 0;
    while (i < hex.size()) {
        const char c = hex[i];
        // Since "0f" is taken first, a '0' followed by 'f' never starts a three-character byte.
        if (c == '0') {
            if (i + 1 < hex.size() && hex[i + 1] == 'f') {
                bytes += '\x0f';
                i += 2;
                continue;
            }
            if (i + 2 >= hex.size()) {
                return std::nullopt;
            }
            const int hi = HexDigitValue(hex[i + 1]);
            const int lo = HexDigitValue(hex[i + 2]);
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            bytes += static_cast<char>(hi * 16 + lo);
            i += 3;
        } else if ((c >= '8' && c <= '9') || (c >= 'a' && c <= 'f')) {
            // Only lowercase a..f can start a two-character byte; any other character fails the
            // whole text.
            if (i + 1 >= hex.size() || HexDigitValue(hex[i + 1]) < 0) {
                return std::nullopt;
            }
            bytes += static_cast<char>(HexDigitValue(c) * 16 + HexDigitValue(hex[i + 1]));
            i += 2;
        } else if (c >= '1' && c <= '7') {
            // '1' gives byte 1, and so on up to '7'.
            bytes += static_cast<char>(c - '0');
            i += 1;
        } else {
            return std::nullopt;
        }
    }
    // Decoding follows the GBK-to-UTF-8 conversion; an invalid escape anywhere gives nullopt.
    return GbkToUtf8(bytes);
}

// Escapes become UTF-16 units first. %uXXXX takes three or four hex digits, %hh takes two, and any
// other byte becomes one unit of the same value. "%u5317" gives U+5317; "%u12" has only two digits
// and fails.
std::optional<std::string> UnescapeText(std::string_view text) {
    std::u16string units;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            units += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == 'u') {
            std::size_t digits = 0;
            // The count stops at four digits or at the first non-hex character, so "%u41g" reads
            // the three digits "041".
            while (digits < 4 && i + 2 + digits < text.size() && HexDigitValue(text[i + 2 + digits]) >= 0) {
                ++digits;
            }
            // Fewer than three digits, including "%u" at the very end, fails the text.
            if (digits < 3) {
                return std::nullopt;
            }
            unsigned value = 0;
            for (std::size_t d = 0; d < digits; ++d) {
                value = value * 16 + static_cast<unsigned>(HexDigitValue(text[i + 2 + d]));
            }
            units += static_cast<char16_t>(value);
            i += 2 + digits;
        } else {
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int hi = HexDigitValue(text[i + 1]);
            const int lo = HexDigitValue(text[i + 2]);
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            units += static_cast<char16_t>(hi * 16 + lo);
            i += 3;
        }
    }
    std::string out;
    for (std::size_t k = 0; k < units.size(); ++k) {
        char32_t cp = units[k];
        if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 &&
            units[k + 1] <= 0xDFFF) {
            // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000
            // + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[k + 1] - 0xDC00);
            ++k;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            return std::nullopt;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// Only %hh is decoded, and '+' is kept as it is. A '%' without two hex characters after it fails
// the whole text.
std::optional<std::string> PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int hi = HexDigitValue(text[i + 1]);
        const int lo = HexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// There is always at least one part: "" gives {""}, "a&&b" gives {"a", "", "b"}, and a trailing
// separator adds an empty last part.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.emplace_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) {
            return parts;
        }
        start = at + 1;
    }
}

// The sign is written apart from the magnitude: -1234 gives "-12.34" and 5 gives "0.05".
std::string FormatCents(long long cents) {
    char buffer[32];
    const bool negative = cents < 0;
    const long long v = negative ? -cents : cents;
    std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", negative ? "-" : "", v / 100, v % 100);
    return buffer;
}

// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string LowerAscii(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Each character is replaced once, so "&lt;" in the input becomes "&amp;lt;"; single quotes are
// not escaped.
std::string EscapeMarkup(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace opsim
