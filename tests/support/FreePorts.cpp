// Choosing loopback ports for test servers: bind checks on every transport, ephemeral range avoided,
// claims shared between test processes.
#include "tests/support/FreePorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>

namespace testsupport {

namespace {

constexpr int kLowestPort = 10000;
constexpr int kHighestPort = 65535;
// Claims older than this many are let go: their servers have long bound their ports, and each
// claim holds a descriptor.
constexpr size_t kClaimsKept = 256;

int BindPort(const std::string& address, int type, int port) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The ports the kernel hands to connect() and bind(0) anywhere on the machine.
std::pair<int, int> EphemeralRange() {
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 32768;
    int high = 60999;
    in >> low >> high;
    return {low, high};
}

// Ports P..P+span-1 claimed for this process: an abstract unix socket per port, named alike in
// every test process (the journeys' Python helpers use the same names), gone when the process ends.
class Claims {
public:
    bool Take(int port, int span) {
        std::vector<int> taken;
        for (int p = port; p < port + span; ++p) {
            const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_un name{};
            name.sun_family = AF_UNIX;
            const int length =
                std::snprintf(name.sun_path + 1, sizeof name.sun_path - 1, "quillo-test-port-%d", p);
            const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&name), size) != 0) {
                if (fd >= 0) {
                    ::close(fd);
                }
                for (const int t : taken) {
                    ::close(t);
                }
                return false;
            }
            taken.push_back(fd);
        }
        std::lock_guard<std::mutex> hold(lock_);
        held_.insert(held_.end(), taken.begin(), taken.end());
        while (held_.size() > kClaimsKept) {
            ::close(held_.front());
            held_.pop_front();
        }
        return true;
    }

private:
    std::mutex lock_;
    std::deque<int> held_;
};

Claims& ProcessClaims() {
    static Claims claims;
    return claims;
}

int Draw(int first, int last) {
    static std::mutex lock;
    static std::mt19937 random{std::random_device{}()};
    std::lock_guard<std::mutex> hold(lock);
    return std::uniform_int_distribution<int>(first, last)(random);
}

}  // namespace

bool PortsFree(int port, const PortUse& use, const Addresses& addresses) {
    if (port <= 0 || port + use.span - 1 > kHighestPort || (use.even && port % 2 != 0)) {
        return false;
    }
    // All bound together and then let go, so that each is checked against the others too.
    std::vector<int> bound;
    bool free = true;
    for (const std::string& address : addresses) {
        for (int p = port; free && p < port + use.span; ++p) {
            for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
                if ((type == SOCK_DGRAM && !use.udp) || (type == SOCK_STREAM && !use.tcp)) {
                    continue;
                }
                const int fd = BindPort(address, type, p);
                free = free && fd >= 0;
                if (fd >= 0) {
                    bound.push_back(fd);
                }
            }
        }
    }
    for (const int fd : bound) {
        ::close(fd);
    }
    return free;
}

int FreePortIn(const PortUse& use, int first, int last, const Addresses& addresses) {
    const int span = use.span < 1 ? 1 : use.span;
    last = std::min(last, kHighestPort - span + 1);
    if (first > last) {
        return -1;
    }
    // Random draws first (a busy neighbour often holds a block of ports), then every port in turn
    // from a random start, so that a small range is searched completely.
    const int count = last - first + 1;
    const int start = Draw(0, count - 1);
    constexpr int kDraws = 64;
    for (int step = 0; step < kDraws + std::min(count, 4000); ++step) {
        const int port = step < kDraws ? Draw(first, last) : first + (start + step - kDraws) % count;
        if (use.even && port % 2 != 0) {
            continue;
        }
        if (PortsFree(port, use, addresses) && ProcessClaims().Take(port, span)) {
            return port;
        }
    }
    return -1;
}

int FreePort(const PortUse& use, const Addresses& addresses) {
    const auto [ephemeralLow, ephemeralHigh] = EphemeralRange();
    // The larger stretch outside the ephemeral range; the whole range when neither is of use.
    const int below = ephemeralLow - 1 - kLowestPort;
    const int above = kHighestPort - ephemeralHigh - 1;
    if (below >= above && below >= 1000) {
        return FreePortIn(use, kLowestPort, ephemeralLow - 1, addresses);
    }
    if (above >= 1000) {
        return FreePortIn(use, ephemeralHigh + 1, kHighestPort, addresses);
    }
    return FreePortIn(use, kLowestPort, kHighestPort, addresses);
}

int FreeTcpPort(const std::string& address) {
    return FreePort(kTcpPort, {address});
}

int FreeUdpPort(const std::string& address) {
    return FreePort(kUdpPort, {address});
}

int FreeUdpPortPair(const std::string& address) {
    return FreePort({.span = 2}, {address});
}

bool SaysAddressInUse(const std::string& log) {
    return log.find("Address already in use") != std::string::npos ||
           log.find("address already in use") != std::string::npos ||
           log.find("errno=98") != std::string::npos || log.find("errno = 98") != std::string::npos ||
           log.find("in use by another application") != std::string::npos;
}

}  // namespace testsupport
