// The local file name for a picture whose address a server gave.
#include "web/DownloadName.h"

namespace WEB_INTERFACE {

std::optional<std::string> PlainFileNameFromUrl(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.size() > 255) {
        return std::nullopt;
    }
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '\\') {
            return std::nullopt;
        }
    }
    return name;
}

}  // namespace WEB_INTERFACE
