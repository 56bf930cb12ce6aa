// The host's current local IPv4 address.
#include "stun/LocalAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdlib>

// An empty string is refused before inet_pton is called. For AF_INET, inet_pton accepts only
// four-part dotted decimal, so a host name returns nothing.
std::optional<uint32_t> ParseIpv4(const std::string& text) {
    in_addr addr{};
    if (text.empty() || ::inet_pton(AF_INET, text.c_str(), &addr) != 1) {
        return std::nullopt;
    }
    return ntohl(addr.s_addr);
}

std::string Ipv4ToText(uint32_t ip) {
    in_addr addr{};
    addr.s_addr = htonl(ip);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr, text, sizeof text);
    return text;
}

uint32_t CurrentLocalAddress() {
    // A non-empty override always wins. If it does not parse, the result is 0 and the interfaces
    // are not scanned.
    if (const char* forced = std::getenv("QUILLO_LOCAL_IP"); forced != nullptr && *forced != '\0') {
        return ParseIpv4(forced).value_or(0);
    }
    uint32_t found = 0;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        // The first qualifying IPv4 entry in getifaddrs order is taken, and the loop stops there.
        for (ifaddrs* it = list; it != nullptr && found == 0; it = it->ifa_next) {
            if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET ||
                (it->ifa_flags & IFF_UP) == 0 || (it->ifa_flags & IFF_LOOPBACK) != 0) {
                continue;
            }
            found = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
        }
        ::freeifaddrs(list);
    }
    return found != 0 ? found : 0x7F000001;
}
