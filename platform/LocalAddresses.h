// The machine's IPv4 interface addresses and the rule that picks the usable ones.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct InterfaceAddress {
    std::string interfaceName;
    std::string address;  // dotted IPv4
    bool up = false;
    bool running = false;
    bool loopback = false;
};

// Every IPv4 address of every interface, in the order the system reports them.
std::vector<InterfaceAddress> ListInterfaceAddresses();

// Addresses of interfaces that are up and running, without 0.0.0.0 and without duplicates, in the
// given order. Loopback addresses are left out unless nothing else qualifies.
std::vector<std::string> SelectUsableAddresses(const std::vector<InterfaceAddress>& all);

// SelectUsableAddresses(ListInterfaceAddresses()).
std::vector<std::string> UsableLocalIPv4Addresses();

}  // namespace platform
