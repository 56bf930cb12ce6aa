// UTF-8 decoding and encoding by hand (it is small and must be exact); GB18030 through iconv.
#include "Common/TextConversion.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "Common/Contract.h"

namespace {

// U+FFFD, which every ill-formed byte and every non-scalar value becomes.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at text[pos]; returns the code point, or nullopt when ill-formed,
// and advances pos past the sequence (past one byte when ill-formed).
std::optional<char32_t> DecodeOne(std::string_view text, std::size_t& pos) {
    // Cast to unsigned char so that comparisons with 0x80 and above work where char is signed.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // Leads C0 and C1 could only start overlong two-byte forms, and F5 and above only values past
    // U+10FFFF. These, like continuation bytes 80–BF used as leads, fall into the rejecting
    // branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return std::nullopt;
    }
    // A sequence cut off by the end of text fails without reading past it.
    if (pos + length > text.size()) {
        ++pos;
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char c = byte(pos + i);
        if ((c & 0xC0) != 0x80) {
            // Advancing only one byte lets the caller resynchronise. For C3 41, C3 fails and the
            // next call decodes 41 as 'A'.
            ++pos;
            return std::nullopt;
        }
        // For C3 A9 this gives (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (c & 0x3F);
    }
    // The minimum rejects overlong forms such as E0 80 80 (value 0, below 0x800). The other tests
    // reject F4 90 80 80 (0x110000) and ED A0 80 (surrogate 0xD800).
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return std::nullopt;
    }
    pos += length;
    return cp;
}

std::string_view UpToZero(std::string_view text) {
    const auto zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

// One iconv conversion of the whole input; nullopt on any invalid or incomplete sequence.
std::optional<std::string> Iconv(const char* to, const char* from, std::string_view input) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // Leaves room for four output bytes per input byte plus slack. If the output still overflowed,
    // iconv would fail and nullopt would follow.
    std::string out(input.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // An incomplete sequence at the end also makes iconv fail, so input never yields a partial
    // result.
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    // Keeps only the bytes iconv wrote.
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
    // For example, U+20AC gives E2 82 AC, while 0xD800 is written as EF BF BD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = kReplacement;
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::wstring AnsiToWide(std::string_view text) {
    text = UpToZero(text);
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto cp = DecodeOne(text, pos);
        // Each ill-formed byte gives one U+FFFD. wchar_t holds whole code points here, so no
        // surrogate pairs are built.
        out += static_cast<wchar_t>(cp.value_or(kReplacement));
    }
    return out;
}

std::string WideToAnsi(std::wstring_view text) {
    std::string out;
    // Only a lower bound, since non-ASCII characters take more bytes.
    out.reserve(text.size());
    for (const wchar_t c : text) {
        if (c == L'\0') {
            break;
        }
        AppendUtf8(out, static_cast<char32_t>(c));
    }
    return out;
}

void AnsiToUtf8(std::string& out, const char* bytes, std::size_t length) {
    // A null pointer gives an empty string; otherwise the bytes are copied unchanged up to the
    // first zero.
    out.assign(bytes ? UpToZero(std::string_view(bytes, length)) : std::string_view());
}

void Utf8ToAnsi(const char* bytes, std::string& out, std::size_t length) {
    out.assign(bytes ? UpToZero(std::string_view(bytes, length)) : std::string_view());
}

std::optional<std::string> Utf8ToGbk(std::string_view utf8) {
    // Checked with DecodeOne's rules, so surrogates and overlong forms give nullopt before iconv
    // sees them.
    if (!IsValidUtf8(utf8)) {
        return std::nullopt;
    }
    return Iconv("GB18030", "UTF-8", utf8);
}

std::optional<std::string> GbkToUtf8(std::string_view gbk) {
    return Iconv("UTF-8", "GB18030", gbk);
}

std::string Utf8ToGbkLenient(std::string_view utf8) {
    std::string out;
    // Works one code point at a time, so a bad character costs only its own piece. An ill-formed
    // byte becomes the GB18030 form of U+FFFD, and a piece iconv rejects becomes "?".
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t start = pos;
        const auto cp = DecodeOne(utf8, pos);
        std::string piece;
        if (cp) {
            piece.assign(utf8.substr(start, pos - start));
        } else {
            AppendUtf8(piece, kReplacement);
        }
        out += Iconv("GB18030", "UTF-8", piece).value_or("?");
    }
    return out;
}

std::string GbkToUtf8Lenient(std::string_view bytes) {
    // ASCII is valid UTF-8, so plain ASCII text comes back unchanged without iconv.
    if (IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    if (auto whole = GbkToUtf8(bytes)) {
        return *whole;
    }
    // Convert piece by piece so one bad byte costs one replacement character, not the text.
    std::string out;
    // A converter that cannot be opened gives empty output.
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return out;
    }
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::string buffer(bytes.size() * 4 + 16, '\0');
    // Take 41 FF 42, which is neither UTF-8 nor GB18030 because FF is no lead byte. iconv converts
    // 41 and fails at FF, which is replaced and skipped; then 42 converts. The result is "A",
    // U+FFFD, "B".
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // Whatever converted before a failure is appended first, even when iconv returned an
        // error.
        out.append(buffer.data(), buffer.size() - outLeft);
        if (rc == static_cast<std::size_t>(-1)) {
            AppendUtf8(out, kReplacement);
            ++in;
            --inLeft;
            // Resets the converter's shift state before resuming at the next byte.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

std::size_t GbkByteLength(std::string_view utf8) {
    std::size_t total = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto cp = DecodeOne(utf8, pos);
        if (!cp || *cp >= 0x10000) {
            total += 4;  // GB18030 four-byte form (and the replacement of an ill-formed byte)
        } else if (*cp < 0x80) {
            total += 1;
        } else {
            std::string piece;
            AppendUtf8(piece, *cp);
            total += Iconv("GB18030", "UTF-8", piece).value_or("????").size();
        }
    }
    return total;
}

std::size_t Utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto cp = DecodeOne(utf8, pos);
        // An ill-formed byte counts as one unit, as its single replacement character would.
        units += (cp && *cp >= 0x10000) ? 2 : 1;
    }
    return units;
}

bool IsValidUtf8(std::string_view bytes) {
    // Empty input is valid, and the first ill-formed byte ends the scan.
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (!DecodeOne(bytes, pos)) {
            return false;
        }
    }
    return true;
}

std::string TruncateToGbkBytes(std::string_view utf8, std::size_t maxBytes) {
    std::size_t used = 0;
    std::size_t pos = 0;
    // Each code point is costed on its own, and an ill-formed byte costs 4. The loop stops at the
    // first one that does not fit, even if a later one is cheaper. With "A中B" and maxBytes 2, A
    // costs 1 and 中 costs 2; 3 > 2, so "A" is returned.
    while (pos < utf8.size()) {
        std::size_t next = pos;
        DecodeOne(utf8, next);
        const std::size_t cost = GbkByteLength(utf8.substr(pos, next - pos));
        if (used + cost > maxBytes) {
            break;
        }
        used += cost;
        pos = next;
    }
    return std::string(utf8.substr(0, pos));
}

namespace COMM {

std::wstring NarrowStringToWideString(const std::string& text) {
    // Only the part before the first zero byte is checked and converted.
    const std::string_view view = UpToZero(text);
    if (!IsValidUtf8(view)) {
        // Set so that FormatContractMessage, which reads errno, reports it as the last error.
        errno = EILSEQ;
        ThrowCheck(".\\StringManipulations.cpp", "COMM::NarrowStringToWideString", COMM_CODE_ADDRESS(), 213);
    }
    return AnsiToWide(view);
}

std::string WideStringToNarrowString(const std::wstring& text) {
    // Checks the same stretch WideToAnsi converts, up to the first zero, so text that passes gets
    // no U+FFFD.
    for (const wchar_t c : text) {
        if (c == L'\0') {
            break;
        }
        const auto cp = static_cast<std::uint32_t>(c);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            errno = EILSEQ;
            ThrowCheck(".\\StringManipulations.cpp", "COMM::WideStringToNarrowString", COMM_CODE_ADDRESS(),
                       85);
        }
    }
    return WideToAnsi(text);
}

}  // namespace COMM
