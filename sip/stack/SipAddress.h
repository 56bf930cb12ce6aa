// An IPv4 address and UDP port (host byte order), the unit of every SIP destination.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct SipAddress {
    std::uint32_t ip = 0;  // host order; 0 = none
    std::uint16_t port = 0;

    bool IsSet() const { return ip != 0 && port != 0; }
    bool operator==(const SipAddress&) const = default;

    std::string IpText() const;
    std::string ToString() const;  // "a.b.c.d:port"
};

// Dotted numeric text only (no name look-ups); nullopt for anything else.
std::optional<std::uint32_t> ParseIpv4(std::string_view text);
std::string Ipv4Text(std::uint32_t hostOrderIp);
