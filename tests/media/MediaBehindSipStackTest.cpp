// The media manager behind the SIP stack: while an incoming offer waits for the voice engine's
// set-up, the stack's state stays free (its commands from other threads run at once), and the
// call rings once the engine is up.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "media/MediaManager.h"
#include "sdp/CSdpMediaBridge.h"
#include "sip/stack/CLoopNetwork.h"
#include "sip/stack/SIP_Control.h"
#include "tests/media/FakeVoiceEngine.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kLoopback = 0x7f000001;
constexpr std::uint16_t kServerPort = 15060;
constexpr std::uint16_t kPhonePort = 15070;

const std::string kOffer =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.9\r\ns=-\r\nc=IN IP4 127.0.0.9\r\nt=0 0\r\nm=audio 20000 RTP/AVP 0\r\n"
    "a=sendrecv\r\n";

// Sent from the server port to the phone port, addressed to the account the stack registers as.
std::string Invite() {
    return "INVITE sip:alice@127.0.0.1:15070 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:15060;branch=z9hG4bKslow1\r\n"
           "From: <sip:bob@127.0.0.1>;tag=peer1\r\nTo: <sip:alice@127.0.0.1>\r\n"
           "Call-ID: slow-engine-1\r\nCSeq: 1 INVITE\r\nContact: <sip:bob@127.0.0.9:5060>\r\n"
           "Content-Type: application/sdp\r\nContent-Length: " +
           std::to_string(kOffer.size()) + "\r\n\r\n" + kOffer;
}

// The manager, with word of the moment an offer reaches it.
class ReportingTarget : public ISipMediaTarget {
public:
    explicit ReportingTarget(MediaManager& manager) : manager_(manager) {}
    std::vector<CMediaDes> GetLocalDescriptions() override { return manager_.GetLocalDescriptions(); }
    // The promise is set before the call goes on into the manager, so the test learns the receive
    // thread has reached it. A promise takes one value only, so a second offer through this target
    // would throw.
    int SetRemoteDescriptions(const std::vector<CMediaDes>& list, bool isAnswer) override {
        reached_.set_value();
        return manager_.SetRemoteDescriptions(list, isAnswer);
    }
    void SetLocalDescriptionsListener(LocalDescriptionsListener listener) override {
        manager_.SetLocalDescriptionsListener(std::move(listener));
    }
    // A promise gives its future once, so this is called only once per target.
    std::future<void> Reached() { return reached_.get_future(); }

private:
    MediaManager& manager_;
    std::promise<void> reached_;
};

TEST(MediaBehindSipStack, StackStateStaysFreeWhileAnOfferWaitsForTheEngine) {
    // The engine's set-up is held at Init until the test lets it go (also when it fails early).
    FakeVoiceEngine engine;
    std::promise<void> initEntered, release;
    std::shared_future<void> released = release.get_future().share();
    // Signals that Init has begun, then blocks until the test releases it.
    engine.onInit = [&] {
        initEntered.set_value();
        released.wait();
    };
    // Releases Init at most once; a second set_value would throw. Its destructor runs even when an
    // ASSERT returns early, so the thread held in Init never waits forever.
    struct Release {
        std::promise<void>& p;
        bool done = false;
        void Now() {
            if (!done) {
                done = true;
                p.set_value();
            }
        }
        ~Release() { Now(); }
    };

    LocalSetup setup([](const StunAddress&, uint16_t) { return StunNatResult{}; }, [] { return kLoopback; });
    MediaEnvironment env;
    env.engine = &engine;
    env.localSetup = &setup;
    env.pinhole = [](const PinholeEndpoint&, const PinholeEndpoint&, const std::atomic<bool>&) { return 0; };
    MediaManager manager(env);
    CMediaDes local;
    local.kind = e_media_audio;
    local.direction = e_dir_sendrecv;
    local.address = htonl(kLoopback);
    local.port = 17030;
    local.audioCodecs = {{e_codec_pcmu, 20, 0}};
    manager.SetLocalMediaDes(local);
    ReportingTarget target(manager);
    CSdpMediaBridge bridge(target);

    ManualSipClock clock;
    CLoopNetwork net(clock);
    std::mutex seenLock;
    std::vector<std::string> atServer;
    std::vector<int> events;
    auto server = net.CreateTransport();
    std::string error;
    ASSERT_TRUE(server->Start(
        {kLoopback, kServerPort},
        [&](std::string_view d, const SipAddress&) {
            std::lock_guard<std::mutex> hold(seenLock);
            atServer.emplace_back(d);
        },
        error));
    SipControlOptions o;
    o.transport = net.CreateTransport();
    o.clock = &clock;
    // With no timer thread and a manual clock, nothing is sent except by the test's own Pump
    // calls.
    o.timerThread = false;
    o.scramble = SipWireScramble(0);
    SIP_Control ua(std::move(o));
    ua.SetServerAddress(kLoopback, kServerPort);
    ua.SetListenAddress(kPhonePort, kLoopback);
    ua.SetAccount("alice", "alicepw", "");
    ua.SetMedia(&bridge);
    ua.SetNotifySink([&](const SNotifyMsg& m) {
        std::lock_guard<std::mutex> hold(seenLock);
        events.push_back(m.type);
        return 0;
    });
    ASSERT_TRUE(ua.StartModule());

    // Declared after the manager and the stack, so it is destroyed first and lets Init go before
    // they are torn down.
    Release gate{release};
    // Returns while Init is still held in its hook, so the engine's set-up runs on another thread.
    manager.PrepareEngine();
    ASSERT_EQ(initEntered.get_future().wait_for(30s), std::future_status::ready);
    std::future<void> reached = target.Reached();
    server->SendTo(Invite(), {kLoopback, kPhonePort});
    // Delivers the INVITE on its own thread; that thread ends up waiting in the manager for the
    // engine.
    auto receive = std::async(std::launch::async, [&] { net.Pump(); });
    ASSERT_EQ(reached.wait_for(30s), std::future_status::ready);
    // The receive thread is in the manager now, waiting for the engine. A stack that held its
    // lock there would keep these waiting too.
    auto command = std::async(std::launch::async, [&] {
        ua.SetPeerNumber("carol");
        return ua.HasActiveLine() ? 1 : 0;
    });
    EXPECT_EQ(command.wait_for(30s), std::future_status::ready)
        << "a command waited for the media engine's set-up";
    // Still running means the offer really was waiting for the engine when the command finished.
    EXPECT_NE(receive.wait_for(0s), std::future_status::ready) << "the offer did not wait for the engine";

    // Lets Init finish; the receive thread then completes and the next Pump hands the stack's
    // reply to the server.
    gate.Now();
    ASSERT_EQ(receive.wait_for(30s), std::future_status::ready);
    net.Pump();
    {
        std::lock_guard<std::mutex> hold(seenLock);
        ASSERT_EQ(atServer.size(), 1u);
        // rfind from position 0 checks a prefix: the only reply is a 180 provisional response.
        EXPECT_EQ(atServer[0].rfind("SIP/2.0 180", 0), 0u) << atServer[0];
        EXPECT_EQ(events, std::vector<int>{SNotifyMsg::e_call_incoming});
    }
    // The prepared set-up and the waiting offer shared one Init.
    EXPECT_EQ(engine.InitCount(), 1);
    // The stack is stopped first, then its media target is cleared.
    ua.StopModule();
    ua.SetMedia(nullptr);
}

}  // namespace
