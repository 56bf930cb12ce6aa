// The NAT pinhole on loopback: a peer that answers, a closed peer port, an address not ours.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "media/NatPinhole.h"
#include "stun/LocalPorts.h"
#include "tests/support/PeerProcess.h"

namespace {

using namespace std::chrono_literals;
constexpr uint32_t kLoopback = 0x7F000001;

uint16_t FreePort() {
    return static_cast<uint16_t>(testsupport::FreeUdpPort("127.0.0.1"));
}

TEST(NatPinhole, AnsweringPeerEndsItAtOnce) {
    const uint16_t peerPort = FreePort();
    const int peer = OpenUdpPort(peerPort, kLoopback);
    ASSERT_GE(peer, 0);
    auto echo = std::async(std::launch::async, [peer] {
        char buffer[64];
        sockaddr_storage from{};
        socklen_t len = sizeof from;
        const ssize_t n =
            ::recvfrom(peer, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        ::sendto(peer, "ok", 2, 0, reinterpret_cast<sockaddr*>(&from), len);
        return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    });
    std::atomic<bool> cancel{false};
    EXPECT_EQ(OpenNatPinhole({kLoopback, FreePort()}, {kLoopback, peerPort}, cancel), 0);
    EXPECT_EQ(echo.get(), "FakeData");
    // The answer ended the knocking: only the few knocks sent before it arrived are left unread,
    // far fewer than a pinhole that ran all its rounds would have sent.
    int unread = 0;
    char buffer[64];
    while (::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT) > 0)
        ++unread;
    EXPECT_LT(unread, kPinholeMaxRounds / 4);
    ::close(peer);
}

TEST(NatPinhole, AddressNotOursSendsNothing) {
    std::atomic<bool> cancel{false};
    EXPECT_EQ(OpenNatPinhole({0xCB007101, 20000}, {kLoopback, FreePort()}, cancel), -1);  // 203.0.113.1
}

TEST(NatPinhole, ClosedPeerPortDoesNotEndItEarly) {
    std::atomic<bool> cancel{false};
    auto run = std::async(std::launch::async, [&] {
        return OpenNatPinhole({kLoopback, FreePort()}, {kLoopback, FreePort()}, cancel);
    });
    EXPECT_EQ(run.wait_for(600ms), std::future_status::timeout) << "ICMP port unreachable keeps it knocking";
    cancel = true;
    ASSERT_EQ(run.wait_for(30s), std::future_status::ready) << "cancel ends it";
    EXPECT_EQ(run.get(), 0);
}

}  // namespace
