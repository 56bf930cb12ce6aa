// getaddrinfo in place of gethostbyname (thread-safe, IPv4 only).
#include "app/ResolveHost.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

// An empty name is answered like a failed lookup, without asking the resolver.
std::string ResolveHostToIPv4(const std::string& host) {
    if (host.empty()) {
        return "0.0.0.0";
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // A socket type is given so that getaddrinfo lists each address once, not once per socket
    // type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) {
        return "0.0.0.0";
    }
    std::string text = "0.0.0.0";
    for (const addrinfo* entry = result; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr) {
            char buffer[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            if (::inet_ntop(AF_INET, &in->sin_addr, buffer, sizeof buffer)) {
                text = buffer;
                break;
            }
        }
    }
    ::freeaddrinfo(result);
    return text;
}
