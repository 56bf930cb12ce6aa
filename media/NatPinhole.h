// Opens the NAT mapping of a local media port toward the peer: "FakeData" datagrams from the
// bound local port until anything comes back, at most 200 rounds of 100 ms.
//
//   bind local --fail--> -1 (nothing sent)
//      |
//   round: send, wait <= 100 ms --readable, data--> done
//      |           |--timeout: send again, next round
//      |           '--ICMP refused: wait 20 ms, next round
//   200 rounds or cancelled --> done (0)
#pragma once

#include <atomic>
#include <cstdint>

struct PinholeEndpoint {
    uint32_t ip = 0;  // host order
    uint16_t port = 0;
};

inline constexpr int kPinholeMaxRounds = 200;

// Runs on the calling thread (a media worker, never the UI thread). `cancel` ends it within
// one round. 0 when it ran, -1 when the local address could not be bound.
int OpenNatPinhole(const PinholeEndpoint& local, const PinholeEndpoint& remote,
                   const std::atomic<bool>& cancel);
