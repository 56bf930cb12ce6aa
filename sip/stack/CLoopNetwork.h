// A datagram network inside the process for tests: endpoints are ISipTransports, nothing moves
// until the test calls Pump(), and switches drop or delay datagrams. With a ManualSipClock this
// makes retransmission and loss tests exact and instant.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sip/stack/ISipTransport.h"
#include "sip/stack/SipClock.h"

class CLoopNetwork {
public:
    struct Datagram {
        std::string data;
        SipAddress from;
        SipAddress to;
        std::int64_t dueMs = 0;
    };
    // Returns true to drop the datagram.
    using DropFilter = std::function<bool(const Datagram&)>;

    explicit CLoopNetwork(const ISipClock& clock) : clock_(clock) {}
    ~CLoopNetwork();
    CLoopNetwork(const CLoopNetwork&) = delete;
    CLoopNetwork& operator=(const CLoopNetwork&) = delete;

    // An endpoint; it exists on the network once started.
    std::unique_ptr<ISipTransport> CreateTransport();

    void SetDropFilter(DropFilter filter);
    void SetDelayMs(int delayMs);
    // Delivers every datagram that is due, in order of sending, on the calling thread (also
    // those sent while delivering, when already due). Returns how many were delivered.
    int Pump();
    // Every datagram sent so far (dropped ones included), oldest first.
    std::vector<Datagram> Sent() const;
    void ClearSent();
    int Dropped() const;

private:
    class Endpoint;
    friend class Endpoint;

    bool Attach(Endpoint* endpoint, SipAddress& local, std::string& error);
    void Detach(Endpoint* endpoint);
    int Send(std::string_view data, const SipAddress& from, const SipAddress& to);

    const ISipClock& clock_;
    mutable std::mutex lock_;
    std::map<std::uint64_t, Endpoint*> endpoints_;  // key: ip << 16 | port
    std::deque<Datagram> queue_;
    std::vector<Datagram> sent_;
    DropFilter drop_;
    int delayMs_ = 0;
    int dropped_ = 0;
    std::uint16_t nextPort_ = 40000;
};
