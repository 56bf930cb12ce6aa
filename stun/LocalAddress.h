// The host's current local IPv4 address: QUILLO_LOCAL_IP when set, else the first address of an
// interface that is up and not loopback, else 127.0.0.1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Host order; 0 when QUILLO_LOCAL_IP is set but is not a dotted IPv4 address.
uint32_t CurrentLocalAddress();

std::optional<uint32_t> ParseIpv4(const std::string& text);  // dotted decimal only, host order
std::string Ipv4ToText(uint32_t ip);                         // host order in, dotted text out
