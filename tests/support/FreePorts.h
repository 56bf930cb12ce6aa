// Test support: loopback ports to hand to a server before it starts. A port is only worth handing
// over when the server can open everything it opens there, so the chooser is told what that is:
// kamailio opens UDP only, baresip opens UDP and TCP on its SIP port and TLS on the next, RTP wants
// an even port with RTCP beside it, coturn answers on its port and the next.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// What a server opens on the port P it is handed.
struct PortUse {
    bool udp = true;
    bool tcp = false;
    int span = 1;       // it opens P .. P+span-1 alike
    bool even = false;  // P must be even (RTP, whose RTCP takes P+1)
};
inline constexpr PortUse kUdpPort{};
inline constexpr PortUse kTcpPort{.udp = false, .tcp = true};
inline constexpr PortUse kUdpAndTcpPort{.udp = true, .tcp = true};
// A SIP phone such as baresip: UDP and TCP on its port, SIP over TLS on the next.
inline constexpr PortUse kSipPhonePort{.udp = true, .tcp = true, .span = 2};
// RTP on an even port (baresip rounds an odd one down), RTCP beside it.
inline constexpr PortUse kRtpPort{.span = 2, .even = true};

using Addresses = std::vector<std::string>;

// A port P such that every port of the use's span can be bound now on every address for every
// transport of the use. Drawn at random outside the kernel's ephemeral range (where every outgoing
// connection on the machine takes its port) and claimed for the rest of this process, so that no
// other chooser in this or another test process hands out the same ports meanwhile. -1 when none.
int FreePort(const PortUse& use, const Addresses& addresses = {"127.0.0.1"});
// The same, drawn from first..last only.
int FreePortIn(const PortUse& use, int first, int last, const Addresses& addresses = {"127.0.0.1"});
// True when every port of the span at `port` can be bound now on each address for each transport.
bool PortsFree(int port, const PortUse& use, const Addresses& addresses = {"127.0.0.1"});

// The common cases on one address.
int FreeTcpPort(const std::string& address = "127.0.0.1");
int FreeUdpPort(const std::string& address = "127.0.0.1");
// A UDP port p such that p and p+1 are both free (servers that also use port+1).
int FreeUdpPortPair(const std::string& address = "127.0.0.1");

// True when a server's log says it could not bind a port ("Address already in use", errno 98):
// worth starting again on other ports.
bool SaysAddressInUse(const std::string& log);

}  // namespace testsupport
