// The release catalog "releaseCatalog": XML read with TinyXML, checked before anything is used.
//
//   <releases Version="2.0.112.1811" PackageLink="r2011" Description="...">
//     <files Name="quillo" Size="123456" SHA256="<64 hex digits>"/>
//     ...
//   </releases>
//
// The list ends at the first "files" element whose "Name" is missing or empty.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

struct CatalogEntry {
    std::string name;
    std::uint64_t size = 0;
    std::array<unsigned char, 32> sha256{};
};

struct ReleaseCatalog {
    std::string version;
    std::string packageLink;
    std::string description;
    std::vector<CatalogEntry> files;
    // The list ended at a "files" element without a Name (not at the last element).
    bool endedAtNamelessEntry = false;
    // Named "files" elements after that end: listed by the publisher, but not part of the list.
    std::size_t namedAfterEnd = 0;
};

enum class CatalogStatus {
    ok,
    unreadable,  // not XML, or no "releases" root
    unsafe,      // a name or the package link is not a plain segment, or a size/digest is invalid
};

struct CatalogResult {
    CatalogStatus status = CatalogStatus::unreadable;
    ReleaseCatalog catalog;
    std::string problem;  // what was wrong, for the message the user sees
};

// Largest file size a catalog may announce (4 GiB).
inline constexpr std::uint64_t kMaxReleaseFileSize = 4ull << 30;

CatalogResult ParseReleaseCatalog(std::string_view xml);

// A plain file name or path segment: not empty, not "." or "..", valid UTF-8, no "/" or "\",
// no control characters.
bool IsPlainSegment(std::string_view name);

// 64 hex digits (either case) into 32 bytes.
bool ParseSha256Hex(std::string_view hex, std::array<unsigned char, 32>& out);
std::string Sha256Hex(const std::array<unsigned char, 32>& digest);

}  // namespace updater
