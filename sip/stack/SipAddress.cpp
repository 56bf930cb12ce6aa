// IPv4 text conversions.
#include "sip/stack/SipAddress.h"

#include <arpa/inet.h>

// inet_pton needs a NUL-terminated string, hence the copy. The result is turned from network to
// host order so that it matches SipAddress::ip.
std::optional<std::uint32_t> ParseIpv4(std::string_view text) {
    std::string s(text);
    in_addr a{};
    if (::inet_pton(AF_INET, s.c_str(), &a) != 1) {
        return std::nullopt;
    }
    return ntohl(a.s_addr);
}

std::string Ipv4Text(std::uint32_t hostOrderIp) {
    in_addr a{};
    a.s_addr = htonl(hostOrderIp);
    // INET_ADDRSTRLEN has room for the longest dotted form plus its NUL.
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

std::string SipAddress::IpText() const {
    return Ipv4Text(ip);
}

std::string SipAddress::ToString() const {
    return IpText() + ":" + std::to_string(port);
}
