// The UDP transport on loopback: delivery, restart, and stopping without waiting for a datagram.
#include "sip/stack/CUdpTransport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "sip/stack/CLoopNetwork.h"

namespace {

// Collects what a transport's receive callback delivers. The callback runs on the transport's
// receive thread, so `got` is only touched under the mutex, and every push wakes the waiting test
// thread.
struct Inbox {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<std::string, SipAddress>> got;

    // Copies the view into a string, so the stored datagram does not depend on the buffer it came
    // from. The notify happens with the lock held and after the push, so a waiter's predicate
    // already sees the new size.
    void Push(std::string_view d, const SipAddress& from) {
        std::lock_guard<std::mutex> g(m);
        got.emplace_back(std::string(d), from);
        cv.notify_all();
    }
    // Returns false when fewer than n datagrams have arrived after 30 seconds. The caller's ASSERT
    // then fails the test instead of letting it hang.
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::seconds(30), [&] { return got.size() >= n; });
    }
};

// Port 0 lets the system pick a free port at Start; LocalAddress then reports the port actually
// bound, which the first test checks is not 0.
const SipAddress kLoopbackAnyPort{0x7f000001, 0};

TEST(CUdpTransport, DeliversDatagramsWithTheirSender) {
    CUdpTransport a, b;
    Inbox inbox;
    std::string error;
    ASSERT_TRUE(a.Start(
        kLoopbackAnyPort, [&](std::string_view d, const SipAddress& f) { inbox.Push(d, f); }, error))
        << error;
    ASSERT_TRUE(b.Start(kLoopbackAnyPort, nullptr, error)) << error;
    EXPECT_NE(a.LocalAddress().port, 0);
    // 25 is the byte count of this OPTIONS text, so SendTo is expected to report the whole
    // datagram as sent.
    EXPECT_EQ(b.SendTo("OPTIONS sip:x SIP/2.0\r\n\r\n", a.LocalAddress()), 25);
    ASSERT_TRUE(inbox.WaitFor(1));
    EXPECT_EQ(inbox.got[0].first, "OPTIONS sip:x SIP/2.0\r\n\r\n");
    // The address handed to the callback is the sender's bound address, not just its host.
    EXPECT_EQ(inbox.got[0].second, b.LocalAddress());
}

TEST(CUdpTransport, StopWakesTheReceiveThreadAndRestarts) {
    CUdpTransport a;
    std::string error;
    ASSERT_TRUE(a.Start(kLoopbackAnyPort, nullptr, error));
    const SipAddress bound = a.LocalAddress();
    a.Stop();  // returns although no datagram ever arrives
    EXPECT_FALSE(a.Running());
    // A stopped transport refuses to send and returns -1.
    EXPECT_EQ(a.SendTo("x", bound), -1);
    Inbox inbox;
    // Restarting on the exact address that was just released must succeed, so Stop has to free the
    // socket.
    ASSERT_TRUE(a.Start(
        bound, [&](std::string_view d, const SipAddress& f) { inbox.Push(d, f); }, error))
        << error;
    CUdpTransport b;
    ASSERT_TRUE(b.Start(kLoopbackAnyPort, nullptr, error));
    b.SendTo("again", bound);
    ASSERT_TRUE(inbox.WaitFor(1));
    // A second transport cannot take the same port.
    CUdpTransport c;
    // The port is still held by `a`, so binding it again fails and Start fills in a reason.
    EXPECT_FALSE(c.Start(bound, nullptr, error));
    EXPECT_FALSE(error.empty());
}

TEST(CUdpTransport, StopFromInsideADeliveryDoesNotDeadlock) {
    CUdpTransport a, b;
    Inbox inbox;
    std::string error;
    ASSERT_TRUE(a.Start(
        kLoopbackAnyPort,
        [&](std::string_view d, const SipAddress& f) {
            // Stop is called on the receive thread itself, from inside the delivery. The test only
            // finishes if Stop does not wait for that thread, and the push after it must still
            // happen.
            a.Stop();
            inbox.Push(d, f);
        },
        error));
    ASSERT_TRUE(b.Start(kLoopbackAnyPort, nullptr, error));
    b.SendTo("bye", a.LocalAddress());
    ASSERT_TRUE(inbox.WaitFor(1));
}

// The loop network delivers nothing by itself: each Pump hands over the datagrams that are due on
// the manual clock and returns how many it delivered.
TEST(CLoopNetwork, DelaysAndDropsOnSwitch) {
    ManualSipClock clock;
    CLoopNetwork net(clock);
    auto a = net.CreateTransport();
    auto b = net.CreateTransport();
    std::vector<std::string> got;
    std::string error;
    ASSERT_TRUE(a->Start(
        {}, [&](std::string_view d, const SipAddress&) { got.emplace_back(d); }, error));
    ASSERT_TRUE(b->Start({}, nullptr, error));
    net.SetDelayMs(200);
    b->SendTo("one", a->LocalAddress());
    // With a 200 ms delay nothing is due at the send time. After the clock moves 200 ms the same
    // Pump delivers exactly the one datagram.
    EXPECT_EQ(net.Pump(), 0);
    clock.Advance(200);
    EXPECT_EQ(net.Pump(), 1);
    net.SetDelayMs(0);
    // The filter drops only the datagram whose data is "two". "three" is still delivered, and
    // Dropped counts the one that was lost.
    net.SetDropFilter([](const CLoopNetwork::Datagram& d) { return d.data == "two"; });
    b->SendTo("two", a->LocalAddress());
    b->SendTo("three", a->LocalAddress());
    net.Pump();
    EXPECT_EQ(got, (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(net.Dropped(), 1);
    // Sent records every datagram handed to the network, the dropped one included, so it lists 3.
    EXPECT_EQ(net.Sent().size(), 3u);
}

}  // namespace
