// The datagram seam of the STUN client: two local sockets, a wait over both, and a bind check.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "stun/StunMessage.h"

struct StunDatagram {
    StunAddress from;
    std::vector<uint8_t> bytes;
};

class StunTransport {
public:
    virtual ~StunTransport() = default;

    // Binds socket `slot` (0 or 1) to any local address at `port`. False when it cannot.
    virtual bool Open(int slot, uint16_t port) = 0;
    virtual bool Send(int slot, const std::vector<uint8_t>& bytes, const StunAddress& to) = 0;
    // Waits until a socket is readable: 1 readable, 0 timed out, -1 error.
    virtual int Wait(std::chrono::milliseconds timeout) = 0;
    // One pending datagram of the socket, without blocking.
    virtual std::optional<StunDatagram> Receive(int slot) = 0;
    // True when a UDP socket can be bound on this address (any port): the address is ours.
    virtual bool CanBind(uint32_t ip) = 0;
    // The short pause after each request.
    virtual void Pause(std::chrono::milliseconds pause) = 0;
    virtual void Close() = 0;
};
