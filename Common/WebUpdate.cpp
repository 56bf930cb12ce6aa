// Version parsing follows the scanf format "%d.%d.%d.%d": blanks before a number, a sign, digits.
#include "Common/WebUpdate.h"

#include <cwctype>

#include "Common/Contract.h"

namespace {

constexpr const char* kSourceFile = ".\\XmlParseUtils.cpp";
constexpr const char* kFunction = "WebUpdate::VersionStringToStruct";

// One "%d" at text[pos]: optional white space, an optional sign, at least one digit. The value
// is kept modulo 2^32, which keeps its low 16 bits exact whatever its size.
bool ScanInt(const std::wstring& text, std::size_t& pos, std::uint32_t& value) {
    // Skips leading blanks, as %d does.
    while (pos < text.size() && std::iswspace(static_cast<wint_t>(text[pos]))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == L'+' || text[pos] == L'-')) {
        negative = text[pos] == L'-';
        ++pos;
    }
    const std::size_t start = pos;
    std::uint32_t result = 0;
    while (pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9') {
        // Unsigned arithmetic wraps instead of overflowing, so digit strings of any length are
        // accepted. For example, 70000 keeps the low 16 bits 4464.
        result = result * 10U + static_cast<std::uint32_t>(text[pos] - L'0');
        ++pos;
    }
    if (pos == start) {
        return false;
    }
    // Negates modulo 2^32: "-1" becomes 0xFFFFFFFF, whose low 16 bits are 0xFFFF.
    value = negative ? 0U - result : result;
    return true;
}

// Number of the four numbers read before the text stops matching the format.
int ScanVersion(const std::wstring& text, std::uint32_t (&numbers)[4]) {
    std::size_t pos = 0;
    int count = 0;
    while (count < 4) {
        if (count > 0) {
            // The dot must follow the number directly; blanks are allowed only after it. Any other
            // text after a number simply ends the scan.
            if (pos >= text.size() || text[pos] != L'.') {
                break;
            }
            ++pos;
        }
        if (!ScanInt(text, pos, numbers[count])) {
            break;
        }
        ++count;
    }
    return count;
}

// Packs major and minor into one 32-bit key, so comparing keys orders versions by major, then by
// minor.
std::uint32_t High(const VersionStruct& v) {
    return (std::uint32_t{v.major} << 16) | v.minor;
}
std::uint32_t Low(const VersionStruct& v) {
    return (std::uint32_t{v.build} << 16) | v.revision;
}

}  // namespace

namespace WebUpdate {

// On failure the version is left as it was.
bool VersionStringToStruct(const std::wstring& text, VersionStruct& version) {
    try {
        if (text.empty()) {
            // ThrowCheck inside the try reaches the catch below, so the caller sees only false
            // while the message is built and discarded.
            COMM::ThrowCheck(kSourceFile, kFunction, COMM_CODE_ADDRESS(), 166);
        }
        std::uint32_t n[4] = {};
        const int count = ScanVersion(text, n);
        // Fewer than three numbers, as in "1.2" or "x", is refused.
        if (count < 3) {
            COMM::ThrowCheck(kSourceFile, kFunction, COMM_CODE_ADDRESS(), 169);
        }
        const auto low16 = [](std::uint32_t value) { return static_cast<std::uint16_t>(value & 0xFFFFU); };
        if (count == 4) {
            version = {low16(n[0]), low16(n[1]), low16(n[2]), low16(n[3])};
        } else {
            // With three numbers the third is the revision and the build is 0, so "1.2.3" gives
            // 1.2.0.3.
            version = {low16(n[0]), low16(n[1]), 0, low16(n[2])};
        }
        return true;
    } catch (const COMM::contract_check&) {
        return false;
    }
}

bool IsVersionNotNewer(const VersionStruct& candidate, const VersionStruct& reference) {
    if (High(candidate) != High(reference)) {
        return High(candidate) < High(reference);
    }
    return Low(candidate) <= Low(reference);
}

UpdateOffer ClassifyRelease(const VersionStruct& offered, const VersionStruct& own) {
    if (IsVersionNotNewer(offered, own)) {
        return UpdateOffer::upToDate;
    }
    if (offered.major > own.major || offered.build > own.build) {
        return UpdateOffer::forced;
    }
    return UpdateOffer::recommended;
}

}  // namespace WebUpdate
