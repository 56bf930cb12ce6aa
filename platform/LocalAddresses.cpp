// getifaddrs(3) in place of the adapter table; the interface flags stand for the adapter status.
#include "platform/LocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace platform {

std::vector<InterfaceAddress> ListInterfaceAddresses() {
    std::vector<InterfaceAddress> result;
    ifaddrs* list = nullptr;
    // When getifaddrs fails there is no list to free, so an empty result is returned at once.
    if (::getifaddrs(&list) != 0) {
        return result;
    }
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Entries that carry no address are skipped, and so is every non-IPv4 family, such as IPv6
        // or link-layer entries.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        char text[INET_ADDRSTRLEN] = {};
        if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
            continue;
        }
        InterfaceAddress item;
        item.interfaceName = entry->ifa_name ? entry->ifa_name : "";
        item.address = text;
        item.up = (entry->ifa_flags & IFF_UP) != 0;
        item.running = (entry->ifa_flags & IFF_RUNNING) != 0;
        item.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        result.push_back(std::move(item));
    }
    ::freeifaddrs(list);
    return result;
}

std::vector<std::string> SelectUsableAddresses(const std::vector<InterfaceAddress>& all) {
    std::vector<std::string> usable;
    std::vector<std::string> loopback;
    for (const InterfaceAddress& item : all) {
        if (!item.up || !item.running || item.address.empty() || item.address == "0.0.0.0") {
            continue;
        }
        // Each address that qualifies goes into one of two lists, loopback or not. Both lists drop
        // duplicates and keep the order in which addresses first appear.
        auto& target = item.loopback ? loopback : usable;
        if (std::find(target.begin(), target.end(), item.address) == target.end()) {
            target.push_back(item.address);
        }
    }
    return usable.empty() ? loopback : usable;
}

std::vector<std::string> UsableLocalIPv4Addresses() {
    return SelectUsableAddresses(ListInterfaceAddresses());
}

}  // namespace platform
