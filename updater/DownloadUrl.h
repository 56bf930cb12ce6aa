// Checking the download base and building the URL of each release file from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace updater {

// The download base with its trailing slashes removed, when it is an absolute http or https URL
// with a host, no user name or password, no query and no fragment; nullopt otherwise.
std::optional<std::string> CheckDownloadBase(std::string_view base);

// Percent-encodes everything but the unreserved characters of RFC 3986 (A-Z a-z 0-9 - . _ ~).
std::string PercentEncodeSegment(std::string_view segment);

// base + "/" + link + "/" + name, with link and name percent-encoded.
std::string ReleaseFileUrl(const std::string& checkedBase, std::string_view packageLink,
                           std::string_view name);

}  // namespace updater
