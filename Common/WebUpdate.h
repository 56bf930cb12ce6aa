// Release version texts ("2.0.112.1810"), their order, and what the update check makes of them.
#pragma once

#include <cstdint>
#include <string>

#include "Common/XmlBounds.h"

struct VersionStruct {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t build = 0;
    std::uint16_t revision = 0;

    friend bool operator==(const VersionStruct&, const VersionStruct&) = default;
};

namespace WebUpdate {

// The release catalog, as both programs read it: a few kilobytes of attributes two levels deep.
inline constexpr XmlLimits kCatalogLimits{1u << 20, 32};

// Reads "a.b.c.d" (each number keeps its low 16 bits; anything after the fourth number is
// ignored) or "a.b.d" (build 0). False, with `version` unchanged, for an empty text or fewer
// than three numbers.
bool VersionStringToStruct(const std::wstring& text, VersionStruct& version);

// True when candidate <= reference, comparing major, minor, build, revision in that order.
bool IsVersionNotNewer(const VersionStruct& candidate, const VersionStruct& reference);

enum class UpdateOffer {
    upToDate,     // the offered release is not newer
    recommended,  // newer only in the minor or revision number
    forced,       // a greater major or build number
};

// What the update check does with an offered release, given the program's own version.
UpdateOffer ClassifyRelease(const VersionStruct& offered, const VersionStruct& own);

}  // namespace WebUpdate
