// Host name to a dotted IPv4 address.
#pragma once

#include <string>

// The first IPv4 address of the host as dotted text (a dotted address gives itself);
// "0.0.0.0" when the name does not resolve.
std::string ResolveHostToIPv4(const std::string& host);
