// Download base checks and release file URLs, using libcurl's URL parser.
#include "updater/DownloadUrl.h"

#include <curl/curl.h>

#include <strings.h>
#include <memory>

namespace updater {
namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A part counts as present only when curl returns it with at least one character; an error code or
// an empty value both count as absent.
bool HasPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    CURLUcode code = curl_url_get(url, part, &value, 0);
    bool present = code == CURLUE_OK && value != nullptr && *value != '\0';
    curl_free(value);
    return present;
}

// Empty when curl cannot give the part.
std::string GetPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    std::string text;
    if (curl_url_get(url, part, &value, 0) == CURLUE_OK && value != nullptr) {
        text = value;
    }
    curl_free(value);
    return text;
}

}  // namespace

std::optional<std::string> CheckDownloadBase(std::string_view base) {
    for (unsigned char c : base) {
        if (c <= 0x20 || c >= 0x7F) {
            return std::nullopt;  // blanks, controls and raw non-ASCII have no place in a URL
        }
    }
    std::string text(base);
    // Trailing slashes are dropped so ReleaseFileUrl can join with a single '/'. A base of only
    // slashes becomes empty and is refused.
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (!url || text.empty() || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    const std::string scheme = GetPart(url.get(), CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    // The scheme must be spelled out: curl would otherwise guess one for "host/path".
    if (text.size() < scheme.size() + 3 ||
        strncasecmp(text.c_str(), (scheme + "://").c_str(), scheme.size() + 3) != 0) {
        return std::nullopt;
    }
    // Text appended after a query or fragment would not extend the path, so either one rejects the
    // base. So do a user name, a password or a missing host.
    if (!HasPart(url.get(), CURLUPART_HOST) || HasPart(url.get(), CURLUPART_USER) ||
        HasPart(url.get(), CURLUPART_PASSWORD) || HasPart(url.get(), CURLUPART_QUERY) ||
        HasPart(url.get(), CURLUPART_FRAGMENT)) {
        return std::nullopt;
    }
    // The text is returned in its own spelling, not in the form curl normalises it to.
    return text;
}

std::string PercentEncodeSegment(std::string_view segment) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(segment.size());
    for (unsigned char c : segment) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            // Every other byte becomes '%' and two uppercase hex digits. A space gives "%20", a
            // byte of 0xC3 gives "%C3", and '/' gives "%2F", so a name cannot add a path segment.
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

std::string ReleaseFileUrl(const std::string& checkedBase, std::string_view packageLink,
                           std::string_view name) {
    // checkedBase has no trailing slash, so exactly one '/' separates each part.
    return checkedBase + "/" + PercentEncodeSegment(packageLink) + "/" + PercentEncodeSegment(name);
}

}  // namespace updater
