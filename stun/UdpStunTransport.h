// StunTransport over real UDP sockets (poll with a time-out; no signals, no blocking reads).
#pragma once

#include <array>

#include "stun/StunTransport.h"

class UdpStunTransport : public StunTransport {
public:
    UdpStunTransport() = default;
    ~UdpStunTransport() override;
    UdpStunTransport(const UdpStunTransport&) = delete;
    UdpStunTransport& operator=(const UdpStunTransport&) = delete;

    bool Open(int slot, uint16_t port) override;
    bool Send(int slot, const std::vector<uint8_t>& bytes, const StunAddress& to) override;
    int Wait(std::chrono::milliseconds timeout) override;
    std::optional<StunDatagram> Receive(int slot) override;
    bool CanBind(uint32_t ip) override;
    void Pause(std::chrono::milliseconds pause) override;
    void Close() override;

private:
    std::array<int, 2> fds_{-1, -1};
};
