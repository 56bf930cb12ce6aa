// The SIP UDP socket and its receive thread. The thread waits on the socket and on an eventfd;
// Stop() wakes it through the eventfd (closing a socket does not wake a waiting thread here).
#pragma once

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "sip/stack/ISipTransport.h"

class CUdpTransport : public ISipTransport {
public:
    // Every datagram is read whole (the largest UDP payload); the receiver decides what it
    // accepts, so a long one is answered rather than cut.
    static constexpr int kMaxDatagram = 65535;

    CUdpTransport() = default;
    ~CUdpTransport() override;
    CUdpTransport(const CUdpTransport&) = delete;
    CUdpTransport& operator=(const CUdpTransport&) = delete;

    bool Start(const SipAddress& local, ReceiveFn onReceive, std::string& error) override;
    void Stop() override;
    bool Running() const override { return running_.load(); }
    int SendTo(std::string_view datagram, const SipAddress& to) override;
    SipAddress LocalAddress() const override;

private:
    void ReceiveLoop(int socketFd, int wakeFd);
    void CloseDescriptors();

    std::mutex lifecycle_;              // serialises Start and Stop; never held by the receive thread
    mutable std::shared_mutex fdLock_;  // senders share it; closing the socket takes it alone
    int socket_ = -1;
    int wake_ = -1;
    SipAddress local_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{true};
    ReceiveFn onReceive_;
};
