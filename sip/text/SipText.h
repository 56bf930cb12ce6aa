// Small text helpers shared by the SIP header records and the SDP parser (ASCII, no allocation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace SipText {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
inline char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}
// Position of `needle` in `text` at or after `from`, ignoring ASCII case; npos when absent.
std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from = 0);

inline std::string_view TrimBlanks(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && IsBlank(text[b])) {
        ++b;
    }
    while (e > b && IsBlank(text[e - 1])) {
        --e;
    }
    return text.substr(b, e - b);
}
// The first CR or LF in [p, end), or end. Lines are scanned 16 bytes at a time where the CPU
// allows; nothing outside [p, end) is read.
inline const char* FindLineBreak(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (m != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(m));
        }
        p += 16;
    }
#endif
    while (p < end && *p != '\r' && *p != '\n') {
        ++p;
    }
    return p;
}

// The first byte in [p, end) that is one of Cs, or end; 16 bytes at a time where the CPU allows,
// never reading outside [p, end).
template <char... Cs>
inline const char* FindAny(const char* p, const char* end) {
#if defined(__SSE2__)
    if (end - p >= 16) {
        auto match = [](const char* at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            __m128i any = _mm_setzero_si128();
            ((any = _mm_or_si128(any, _mm_cmpeq_epi8(v, _mm_set1_epi8(Cs)))), ...);
            return static_cast<unsigned>(_mm_movemask_epi8(any));
        };
        while (end - p >= 16) {
            const unsigned m = match(p);
            if (m != 0) {
                return p + __builtin_ctz(m);
            }
            p += 16;
        }
        if (p == end) {
            return end;
        }
        // The last 16 bytes overlap what was checked: drop the bytes before p.
        const char* last = end - 16;
        const unsigned m = match(last) & (~0u << (p - last));
        return m != 0 ? last + __builtin_ctz(m) : end;
    }
#endif
    while (p < end && ((*p != Cs) && ...)) {
        ++p;
    }
    return p;
}

// Index of the first of Cs in `text` at or after `from`; npos when there is none.
template <char... Cs>
inline std::size_t FindAnyOf(std::string_view text, std::size_t from = 0) {
    if (from >= text.size()) {
        return std::string_view::npos;
    }
    const char* end = text.data() + text.size();
    const char* hit = FindAny<Cs...>(text.data() + from, end);
    return hit == end ? std::string_view::npos : static_cast<std::size_t>(hit - text.data());
}

template <typename T>
inline T Load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Per byte of `w`: the top bit set exactly where the byte is zero.
template <typename T>
inline T ZeroBytes(T w) {
    constexpr T low7 = static_cast<T>(0x7f7f7f7f7f7f7f7full);
    return static_cast<T>(~(((w & low7) + low7) | w | low7));
}

// A tab, or two spaces side by side, among the bytes of `w` (little-endian order).
template <typename T>
inline bool WordHasBlankRun(T w) {
    constexpr T spaces = static_cast<T>(0x2020202020202020ull);
    constexpr T tabs = static_cast<T>(0x0909090909090909ull);
    const T s = ZeroBytes(static_cast<T>(w ^ spaces));
    const T t = ZeroBytes(static_cast<T>(w ^ tabs));
    return (t | (s & static_cast<T>(s << 8))) != 0;
}

// True when `text` holds a tab or two blanks in a row (then its blanks need collapsing).
inline bool HasBlankRun(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    unsigned carry = 0;  // the byte before p was a space
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned s = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, space)));
        const unsigned t = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, tab)));
        if ((t | (s & ((s << 1) | carry))) != 0) {
            return true;
        }
        carry = (s >> 15) & 1u;
        p += 16;
    }
    if (p != end && text.size() >= 16) {
        // The last 16 bytes, overlapping what was checked; `carry` becomes the byte before them.
        p = end - 16;
        carry = p[-1] == ' ' ? 1u : 0u;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned s = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, space)));
        const unsigned t = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, tab)));
        return (t | (s & ((s << 1) | carry))) != 0;
    }
#endif
    if (end - p >= 4) {
        // Short texts: two overlapping words; every pair of neighbours lies inside one of them.
        return end - p >= 8
                   ? WordHasBlankRun(Load<std::uint64_t>(p)) || WordHasBlankRun(Load<std::uint64_t>(end - 8))
                   : WordHasBlankRun(Load<std::uint32_t>(p)) || WordHasBlankRun(Load<std::uint32_t>(end - 4));
    }
    for (; p < end; ++p) {
        if (*p == '\t') {
            return true;
        }
        const unsigned isSpace = *p == ' ' ? 1u : 0u;
        if (isSpace & carry) {
            return true;
        }
        carry = isSpace;
    }
    return false;
}

// Copies `text` into `out` with every run of blanks made one space. The result is cut at `size`.
std::string_view CollapseBlanks(std::string_view text, char* out, std::size_t size);
// `text` itself when it has no tab and no run of blanks, else its collapsed copy in `out`.
inline std::string_view CollapseIfNeeded(std::string_view text, char* out, std::size_t size) {
    // Most lines have single blanks only: then the text is its own collapsed form.
    return HasBlankRun(text) ? CollapseBlanks(text, out, size) : text;
}
// A header's value: the text after its first colon, blank runs collapsed, leading and trailing
// blanks dropped. Empty when there is no colon. The view points into `line` or into `out`.
inline std::string_view HeaderValue(std::string_view line, char* out, std::size_t size) {
    const std::size_t colon = FindAnyOf<':'>(line);
    if (colon == std::string_view::npos) {
        return {};
    }
    return TrimBlanks(CollapseIfNeeded(TrimBlanks(line.substr(colon + 1)), out, size));
}

// Unsigned decimal of at most `maxDigits` digits and at most `maxValue`; false for anything else
// (empty, a sign, other characters, overflow).
inline bool ParseUnsigned(std::string_view digits, std::size_t maxDigits, std::uint64_t maxValue,
                          std::uint64_t& value) {
    if (digits.empty() || digits.size() > maxDigits) {
        return false;
    }
    std::uint64_t v = 0;
    for (char c : digits) {
        const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
        if (d > 9) {
            return false;
        }
        v = v * 10 + d;
        if (v > maxValue) {
            return false;
        }
    }
    value = v;
    return true;
}
// The leading run of digits of `text` (after blanks) parsed as above; the rest is ignored.
bool ParseLeadingUnsigned(std::string_view text, std::size_t maxDigits, std::uint64_t maxValue,
                          std::uint64_t& value);

// Looks for the parameter `name` among ";"-separated parameters (blanks around "=" and ";"
// allowed). `value` runs to the next ";" or "," (or the end when `toEnd`), blanks trimmed.
bool FindParam(std::string_view params, std::string_view name, std::string_view& value, bool toEnd = false);

// Calls f(whole, name, value, hasValue) for each ";"-separated parameter of `params` (the text
// after a URI or sent-by; anything before the first ";" is skipped), with blanks around the name
// and the value trimmed.
template <typename F>
void ForEachParam(std::string_view params, F&& f) {
    std::size_t pos = FindAnyOf<';'>(params);
    while (pos != std::string_view::npos) {
        const std::size_t next = FindAnyOf<';'>(params, pos + 1);
        const std::string_view whole =
            params.substr(pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1);
        const std::size_t eq = whole.find('=');
        const std::string_view name = TrimBlanks(whole.substr(0, eq));
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : TrimBlanks(whole.substr(eq + 1));
        f(whole, name, value, eq != std::string_view::npos);
        pos = next;
    }
}

// The items of a comma-separated header value, split at commas outside quotes and angle
// brackets, each trimmed of blanks and line ends; empty items are skipped.
void SplitList(std::string_view value, std::vector<std::string>& out);

// Dotted IPv4 text <-> address in network byte order (as stored in memory).
bool ParseIpv4(std::string_view text, std::uint32_t& networkOrder);
// Writes the dotted text of a network-order address; returns its length (buffer of at least 16).
int FormatIpv4(std::uint32_t networkOrder, char* out);
// Host-order variants.
inline std::uint32_t NetworkToHost(std::uint32_t a) {
    const auto* b = reinterpret_cast<const unsigned char*>(&a);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}
inline std::uint32_t HostToNetwork(std::uint32_t h) {
    std::uint32_t a;
    auto* b = reinterpret_cast<unsigned char*>(&a);
    b[0] = static_cast<unsigned char>(h >> 24);
    b[1] = static_cast<unsigned char>(h >> 16);
    b[2] = static_cast<unsigned char>(h >> 8);
    b[3] = static_cast<unsigned char>(h);
    return a;
}

}  // namespace SipText
