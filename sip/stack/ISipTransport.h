// The datagram seam under the SIP stack: the UDP socket in use, a loop network in tests.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "sip/stack/SipAddress.h"

class ISipTransport {
public:
    // Called on the transport's receive thread (or the test's pump) with one whole datagram.
    using ReceiveFn = std::function<void(std::string_view datagram, const SipAddress& from)>;

    virtual ~ISipTransport() = default;
    // Binds local (ip 0 = any address) and starts delivering datagrams to onReceive.
    // False with an error text when the address cannot be bound.
    virtual bool Start(const SipAddress& local, ReceiveFn onReceive, std::string& error) = 0;
    // Stops delivering; returns once no delivery is running (unless called from inside one).
    virtual void Stop() = 0;
    virtual bool Running() const = 0;
    // Bytes sent, or -1.
    virtual int SendTo(std::string_view datagram, const SipAddress& to) = 0;
    // The bound address (the port chosen by the system when 0 was asked for).
    virtual SipAddress LocalAddress() const = 0;
};
