// The stack with its real threads (UDP receive thread, retransmission thread) driven from two
// caller threads at once, against a scripted UDP server thread. Run under TSan in CI.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sip/stack/SIP_Control.h"
#include "tests/sip/stack/SeenMessage.h"
#include "tests/support/LoopbackUdpSocket.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ThreadWakeups.h"

namespace {

// Answers REGISTER and BYE with 200, INVITE with 180 then 200, ignores ACK.
class ScriptedServer {
public:
    // The socket is bound to loopback with port 0, so the kernel picks a free port. getsockname
    // reads that port back before the reply thread starts, so port_ is set before Run or Reply can
    // read it.
    ScriptedServer() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(0x7f000001);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    // stop_ is set before the join. Run sees it within one 50 ms poll timeout, and the socket is
    // closed only after the thread reading it has ended.
    ~ScriptedServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }

private:
    // Each pass waits at most 50 ms for a datagram, so the stop flag is rechecked even when
    // nothing arrives. Undecodable datagrams, responses and ACKs get no reply. An INVITE gets 180
    // and then 200 in the same pass; every other request, INFO and BYE included, gets only 200.
    void Run() {
        char buf[4096];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) {
                continue;
            }
            const SeenMessage m = SeenMessage::Decode(std::string(buf, static_cast<size_t>(n)));
            if (!m.decoded || m.isResponse || m.method == "ACK") {
                continue;
            }
            if (m.method == "INVITE") {
                Reply(m, 180, from);
            }
            Reply(m, 200, from);
        }
    }
    // The reason phrase is always OK, so a 180 reads "SIP/2.0 180 OK". Every Via is echoed in
    // order so the stack can match the response. ";tag=srv" is added to To only when the request
    // had no tag, so requests inside a dialog keep the tag they carry.
    void Reply(const SeenMessage& req, int status, const sockaddr_in& to) {
        std::string s = "SIP/2.0 " + std::to_string(status) + " OK\r\n";
        for (const auto& v : req.vias) {
            s += "Via: " + v + "\r\n";
        }
        s += "From: " + req.from.value + "\r\nTo: " + req.to.value + (req.to.tag.empty() ? ";tag=srv" : "") +
             "\r\nCall-ID: " + req.callId + "\r\nCSeq: " + std::to_string(req.cseq) + " " + req.cseqMethod +
             "\r\nContact: <sip:x@127.0.0.1:" + std::to_string(port_) + ">\r\nContent-Length: 0\r\n\r\n";
        ::sendto(fd_, s.data(), s.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    int fd_ = -1;
    std::uint16_t port_ = 0;
    // It is atomic because the destructor writes it on the test's thread while Run reads it on the
    // server thread.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(SipThreading, CommandsEventsAndTimersFromSeveralThreads) {
    ScriptedServer server;
    SipControlOptions o;
    o.scramble = SipWireScramble(0);
    SIP_Control ua(std::move(o));
    // m guards types, which the sink fills on the stack's threads and the test reads and clears.
    // cv wakes waitFor on each event.
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> types;
    // GetLineState runs before m is taken, so the re-entry into the stack happens without the
    // test's lock held.
    ua.SetNotifySink([&](const SNotifyMsg& msg) {
        (void)ua.GetLineState(msg.lineId);  // the sink may call back into the stack
        std::lock_guard<std::mutex> g(m);
        types.push_back(msg.type);
        cv.notify_all();
        return 0;
    });
    // waitFor returns true once type is in types, or false after 30 s. The predicate is checked
    // under m first, so an event that arrived before the wait is still found.
    auto waitFor = [&](int type) {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::seconds(30),
                           [&] { return std::find(types.begin(), types.end(), type) != types.end(); });
    };
    ua.SetAccount("alice", "pw", "");
    ua.SetServerAddress(0x7f000001, server.port());
    ua.SetListenAddress(0, 0x7f000001);
    ua.SetListenPort(0);
    EXPECT_FALSE(ua.StartModule()) << "port 0 is refused";
    // The listen port now comes from a free loopback UDP port, and the same start must succeed.
    ua.SetListenAddress(static_cast<std::uint16_t>(testsupport::FreeUdpPort()), 0x7f000001);
    ASSERT_TRUE(ua.StartModule());

    // The poller keeps querying line state from a second caller thread during registration, the
    // calls and the StopModule/StartModule restart. This way every command overlaps with
    // concurrent reads.
    std::atomic<bool> done{false};
    std::thread poller([&] {
        while (!done) {
            int line = 1;
            ua.HasActiveLine();
            ua.FindTalkingLine(line);
            ua.CountBusyLines();
            ua.DumpLineStates();
            std::this_thread::yield();
        }
    });
    ua.Register();
    ASSERT_TRUE(waitFor(SNotifyMsg::e_reg_ok));
    // types is cleared under m at the end of each round. Otherwise the next round's waitFor could
    // be satisfied by the previous call's events; the first clear also drops the registration's
    // e_reg_ok.
    for (int i = 0; i < 3; ++i) {
        ua.SetPeerNumber("bob");
        SipCommand start;
        start.type = SipCommand::e_cmd_start_call;
        ua.ExecuteCommand(&start);
        ASSERT_TRUE(waitFor(SNotifyMsg::e_call_connected));
        ua.SendInfo(1);
        ua.HangUp(0, 1);
        ASSERT_TRUE(waitFor(SNotifyMsg::e_call_end_ok));
        std::lock_guard<std::mutex> g(m);
        types.clear();
    }
    // Restart the module while the other thread keeps asking.
    ua.StopModule();
    ASSERT_TRUE(ua.StartModule());
    // types was cleared after the last call, so the e_reg_ok awaited next can only come from this
    // new registration.
    ua.ResetRegisterState();
    ua.Register();
    EXPECT_TRUE(waitFor(SNotifyMsg::e_reg_ok));
    // The poller holds a reference to ua, so it is stopped and joined before the final StopModule
    // and before ua leaves scope.
    done = true;
    poller.join();
    ua.StopModule();
}

// A server that never answers: the retransmission thread sleeps while nothing waits, wakes for
// the REGISTER that was added, resends it on the schedule that T1 gives (never early), reports
// the failure after the last send and sleeps again. No tick drives it.
TEST(SipThreading, RetransmissionsKeepTheirScheduleWithoutATick) {
    using Clock = std::chrono::steady_clock;
    // With T1 at 200 ms, the resends fall due 200, 600 and 1400 ms after the first send.
    constexpr int kT1 = 200;
    // The test reads this socket but never answers, so every REGISTER goes unanswered until the
    // stack gives up.
    testsupport::LoopbackUdpSocket silent;
    SipControlOptions o;
    o.scramble = SipWireScramble(0);
    SIP_Control ua(std::move(o));
    std::mutex m;
    std::condition_variable cv;
    std::vector<SNotifyMsg> events;
    ua.SetNotifySink([&](const SNotifyMsg& msg) {
        std::lock_guard<std::mutex> g(m);
        events.push_back(msg);
        cv.notify_all();
        return 0;
    });
    ua.SetAccount("alice", "pw", "");
    ua.SetServerAddress(0x7f000001, static_cast<std::uint16_t>(silent.port()));
    ua.SetListenAddress(static_cast<std::uint16_t>(testsupport::FreeUdpPort()), 0x7f000001);
    ua.SetT1(kT1);
    ASSERT_TRUE(ua.StartModule());
    // Waits up to 10 s (100 × 100 ms). ThreadWakeups stays negative while no thread of that name
    // exists.
    for (int i = 0; i < 100 && testsupport::ThreadWakeups("sip-timer") < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the thread names itself first
    }
    // Counts the sip-timer thread's wakeups over one second, or returns -1 if the thread was not
    // found at the start.
    auto idleWakeups = [] {
        const long before = testsupport::ThreadWakeups("sip-timer");
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return before < 0 ? -1 : testsupport::ThreadWakeups("sip-timer") - before;
    };
    // Nothing is pending before Register, so more than 2 wakeups in the second means the thread is
    // waking without cause.
    const long idleBefore = idleWakeups();
    ASSERT_GE(idleBefore, 0) << "no thread named sip-timer";
    EXPECT_LE(idleBefore, 2) << "with nothing to resend the timer thread woke " << idleBefore
                             << " times in a second";

    // Taken before Register, so it is never later than the first send.
    const Clock::time_point registered = Clock::now();
    ua.Register();
    std::vector<Clock::time_point> sent;
    // Collects four sends: the first and three resends. Each must arrive within 10 s of the
    // previous one and decode as a REGISTER.
    while (sent.size() < 4) {
        pollfd p{silent.fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1) << "send " << sent.size() + 1 << " of the REGISTER never came";
        ASSERT_EQ(SeenMessage::Decode(silent.Receive()).method, "REGISTER");
        sent.push_back(Clock::now());
    }
    // Resent after T1, 2 T1 and 4 T1: send n + 1 is due (2^n - 1) T1 after the first. Measured from
    // before the first send, so a late send on a busy machine never makes the next one look early
    // (a little slack for where they arrive).
    for (size_t i = 1; i < sent.size(); ++i) {
        // Lower bounds with the 30 ms slack: send 2 at 200 − 30 = 170 ms, send 3 at 600 − 30 = 570
        // ms, send 4 at 1400 − 30 = 1370 ms.
        const auto since =
            std::chrono::duration_cast<std::chrono::milliseconds>(sent[i] - registered).count();
        EXPECT_GE(since, kT1 * ((1 << i) - 1) - 30) << "send " << i + 1 << " came early";
    }
    {
        // The predicate also sees a failure event that was pushed during the send loop. The only
        // event accepted is e_reg_fail with the register-timeout code.
        std::unique_lock<std::mutex> g(m);
        ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] {
            return std::any_of(events.begin(), events.end(), [](const SNotifyMsg& e) {
                return e.type == SNotifyMsg::e_reg_fail && e.code == SNotifyMsg::e_code_register_timeout;
            });
        })) << "no failure after the last REGISTER";
    }
    // poll returns 0 only if no datagram arrives within 800 ms (4 T1) after the failure.
    pollfd p{silent.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 4 * kT1), 0) << "a fifth REGISTER was sent";
    // After the failure nothing waits for a resend, so the thread must idle again as it did before
    // Register.
    const long idleAfter = idleWakeups();
    EXPECT_LE(idleAfter, 2) << "after the failure the timer thread woke " << idleAfter
                            << " times in a second";
    ua.StopModule();
}

}  // namespace
