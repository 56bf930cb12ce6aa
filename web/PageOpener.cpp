// Opening a page of the service's web site in the user's browser.
#include "web/PageOpener.h"

#include <cctype>

#include "platform/DesktopOpen.h"

bool IsOpenablePageUrl(const std::string& url) {
    std::string lower;
    for (char c : url.substr(0, 8)) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::size_t hostAt = 0;
    if (lower.rfind("http://", 0) == 0) {
        hostAt = 7;
    } else if (lower.rfind("https://", 0) == 0) {
        hostAt = 8;
    } else {
        return false;
    }
    if (url.size() <= hostAt || url[hostAt] == '/') {
        return false;
    }
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) {
            return false;
        }
    }
    return true;
}

bool XdgPageOpener::Open(const std::string& url) {
    return IsOpenablePageUrl(url) && platform::OpenOnDesktop(url);
}
