// Web addresses the embedded browser accepts.
#include "webpages/WebAddress.h"

#include <cctype>

namespace {

std::string Lower(std::string text) {
    for (char& c : text) {
        // std::tolower is given unsigned char values, as it requires.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Where the host starts (after "http://" or "https://"), or 0 when the scheme is neither.
std::size_t HostStart(const std::string& url, bool& secure) {
    const std::string head = Lower(url.substr(0, 8));
    if (head.rfind("http://", 0) == 0) {
        secure = false;
        return 7;
    }
    if (head.rfind("https://", 0) == 0) {
        secure = true;
        return 8;
    }
    return 0;
}

}  // namespace

bool IsWebAddress(const std::string& url) {
    bool secure = false;
    const std::size_t hostAt = HostStart(url, secure);
    if (hostAt == 0 || url.size() <= hostAt) {
        return false;
    }
    const char first = url[hostAt];
    if (first == '/' || first == '?' || first == '#' || first == ':' || first == '@') {
        return false;
    }
    // Every byte is scanned, scheme included; any blank, control character, DEL or backslash
    // refuses the whole address.
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '\\') {
            return false;
        }
    }
    return true;
}

std::string WebAddressAuthority(const std::string& url) {
    if (!IsWebAddress(url)) {
        return {};
    }
    bool secure = false;
    const std::size_t hostAt = HostStart(url, secure);
    std::string authority = url.substr(hostAt, url.find_first_of("/?#", hostAt) - hostAt);
    // Credentials in front of the host do not change where the page comes from.
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
        authority = authority.substr(at + 1);
    }
    authority = Lower(authority);
    const std::size_t colon = authority.rfind(':');
    // A colon counts as a port only when no ']' follows it, so the colons of a bracketed literal
    // like "[::1]" are not taken for one.
    const bool hasPort = colon != std::string::npos && authority.find(']', colon) == std::string::npos;
    if (!hasPort) {
        authority += secure ? ":443" : ":80";
    } else if (colon + 1 == authority.size()) {
        authority += secure ? "443" : "80";
    }
    return authority;
}
