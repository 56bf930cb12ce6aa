// Our SIP stack and media manager against independent peers on loopback. sipp answers with one
// codec and echoes the RTP: our 440 Hz must come back through the network and the codec. baresip,
// called through kamailio, sends 1000 Hz while we send 440 Hz; each side checks what it heard
// (our test sink, baresip's dump of what it decoded), with silence as the control.
// The test plays the UI's part: it starts media on e_call_connected and stops it after the call.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "media/LocalAudioSetup.h"
#include "media/MediaLock.h"
#include "media/MediaManager.h"
#include "sdp/CSdpMediaBridge.h"
#include "sip/stack/SIP_Control.h"
#include "sonarel/SonarelEngine.h"
#include "tests/media/AudioAnalysis.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/SipPeers.h"

namespace {

using namespace std::chrono_literals;
using audiotest::RmsDbfs;
using audiotest::ToneDb;
using testsupport::BaresipPeer;
using testsupport::HavePrograms;
using testsupport::KamailioServer;
using testsupport::SippPeer;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr double kOurTone = 440.0;  // the test backend's tone
constexpr double kPeerTone = 1000.0;
const std::string kData = std::string(QUILLO_SOURCE_DIR) + "/tests/media/data";

int Pt(const SonarelRtpPacket& p) {
    return p.head[1] & 0x7F;
}

// Our phone: the SIP stack with the media manager behind a CSdpMediaBridge, on the Sonarel
// engine's test backend (a tone in place of the microphone, a capture in place of the speaker).
class Phone {
public:
    Phone(const std::string& user, const std::string& password, int serverPort)
        : setup_([](const StunAddress&, uint16_t) { return StunNatResult{}; }, [] { return kLoopback; }) {
        engine_.UseTestBackend(true);
        LocalSetupSettings settings;
        settings.AudioPort = static_cast<uint16_t>(testsupport::FreeUdpPort());
        setup_.SetSettings(settings);
        MediaEnvironment env;
        env.engine = &engine_;
        env.localSetup = &setup_;
        env.pinhole = OpenNatPinhole;
        media_ = std::make_unique<MediaManager>(env);
        SetLocalAudioMediaDes(*media_, setup_);
        bridge_ = std::make_unique<CSdpMediaBridge>(*media_);
        sip_.SetNotifySink([this](const SNotifyMsg& m) {
            std::lock_guard<std::mutex> hold(lock_);
            events_.push_back(m);
            wake_.notify_all();
            return 0;
        });
        sip_.SetMedia(bridge_.get());
        sip_.SetAccount(user, password, "");
        sip_.SetServerAddress(kLoopback, static_cast<uint16_t>(serverPort));
        sipPort_ = testsupport::FreeUdpPort();
        sip_.SetListenAddress(static_cast<uint16_t>(sipPort_), kLoopback);
        sip_.SetT1(200);
        started_ = sip_.StartModule();
    }
    ~Phone() {
        sip_.SetNotifySink(nullptr);
        sip_.StopModule();
        media_->StopAllMedia();
    }

    bool started() const { return started_; }
    int sipPort() const { return sipPort_; }
    SIP_Control& sip() { return sip_; }
    MediaManager& media() { return *media_; }
    SonarelEngine& engine() { return engine_; }

    // The next event of this type (earlier events of other types are passed over).
    bool WaitFor(int type, std::chrono::milliseconds timeout, SNotifyMsg* got = nullptr) {
        std::unique_lock<std::mutex> hold(lock_);
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            while (!events_.empty()) {
                const SNotifyMsg m = events_.front();
                events_.pop_front();
                seen_.push_back(SNotifyTypeName(m.type) + std::string(" ") + std::to_string(m.code));
                if (m.type == type) {
                    if (got) {
                        *got = m;
                    }
                    return true;
                }
            }
            if (wake_.wait_until(hold, until) == std::cv_status::timeout && events_.empty()) {
                return false;
            }
        }
    }
    std::string Seen() {
        std::lock_guard<std::mutex> hold(lock_);
        std::string all;
        for (const auto& s : seen_) {
            all += s + "; ";
        }
        return all;
    }

    // Registers, answering the registrar's digest challenges (at most three).
    bool Register() {
        sip_.ResetRegisterState();
        sip_.Register();
        int answered = 0;
        for (int events = 0; events < 10; ++events) {
            SNotifyMsg m;
            {
                std::unique_lock<std::mutex> hold(lock_);
                if (!wake_.wait_for(hold, 5s, [this] { return !events_.empty(); })) {
                    return false;
                }
                m = events_.front();
                events_.pop_front();
            }
            if (m.type == SNotifyMsg::e_reg_ok) {
                return true;
            }
            if (m.type == SNotifyMsg::e_reg_fail) {
                if ((m.code != 401 && m.code != 407) || ++answered > 3) {
                    return false;
                }
                sip_.SetAuthorize(true);
                sip_.Register();
                sip_.SetAuthorize(false);
            }
        }
        return false;
    }

    // Calls and, once connected, starts media as the dial panel does.
    bool CallAndStartMedia(const std::string& number) {
        sip_.SetPeerNumber(number);
        if (sip_.StartCall() != 0 || !WaitFor(SNotifyMsg::e_call_connected, 15s)) {
            return false;
        }
        return media_->StartMedia() == 0 && media_->WaitForStarts(25s);
    }

    // Starts media after an offer or answer changed it, as the dial panel does on e_call_modify.
    bool RestartMedia() { return media_->StartMedia() == 0 && media_->WaitForStarts(25s); }

    bool HangUp() {
        SipCommand c;
        c.type = SipCommand::e_cmd_hang_up;
        c.param2 = 1;
        const bool ok = sip_.ExecuteCommand(&c) == 0 && WaitFor(SNotifyMsg::e_call_end_ok, 5s);
        media_->StopAllMedia();
        return ok;
    }

    int Channel() {
        MediaLockGuard hold(g_mediaLock);
        return media_->basicAudio().channel();
    }
    CMediaDes Remote() {
        MediaLockGuard hold(g_mediaLock);
        return media_->basicAudio().remoteDes();
    }

private:
    SonarelEngine engine_;
    LocalSetup setup_;
    std::unique_ptr<MediaManager> media_;
    std::unique_ptr<CSdpMediaBridge> bridge_;
    SIP_Control sip_;
    bool started_ = false;
    int sipPort_ = 0;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<SNotifyMsg> events_;
    std::vector<std::string> seen_;
};

// RTP of one payload type from one source, about 50 packets a second of 20 ms each.
void CheckArrivals(const std::vector<SonarelRtpPacket>& packets, int pt, uint16_t fromPort, size_t payload,
                   double seconds) {
    size_t matching = 0;
    for (const auto& p : packets) {
        if (Pt(p) != pt) {
            continue;
        }
        ++matching;
        EXPECT_EQ(p.fromIp, kLoopback);
        EXPECT_EQ(p.fromPort, fromPort) << "sent from the port its SDP advertised";
        EXPECT_EQ(p.size, 12 + payload);
    }
    EXPECT_NEAR(static_cast<double>(matching) / seconds, 50.0, 5.0) << "packets per second";
}

// What a channel receives over about `span`, and how long that really took: a busy machine may
// sleep longer than asked, and the packet rate is per real second.
struct Received {
    std::vector<SonarelRtpPacket> rtp;
    std::vector<int16_t> pcm;
    double seconds = 0;
};

Received Listen(SonarelEngine& engine, int channel, std::chrono::milliseconds span) {
    engine.TakeReceivedPcm(channel);
    engine.TakeReceivedRtp(channel);
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(span);
    Received r;
    r.rtp = engine.TakeReceivedRtp(channel);
    r.pcm = engine.TakeReceivedPcm(channel);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    return r;
}

// ------------------------------------------------------------------ sipp with RTP echo

struct EchoCase {
    const char* codec;
    int pt;
    size_t payload;  // bytes per 20 ms packet
};

class SippEcho : public ::testing::TestWithParam<EchoCase> {};

TEST_P(SippEcho, OurToneComesBackThroughTheCodec) {
    if (!HavePrograms({"sipp"})) {
        GTEST_SKIP() << "sipp is not installed";
    }
    const EchoCase& c = GetParam();
    // sipp echoes audio on this port and video two above it.
    const int echoPort = testsupport::FreePort({.span = 3});
    SippPeer sipp;
    ASSERT_TRUE(sipp.StartUas(kData + "/uas_echo.xml",
                              {"-mi", "127.0.0.1", "-mp", std::to_string(echoPort), "-rtp_echo", "-key", "pt",
                               std::to_string(c.pt), "-key", "codec", c.codec}))
        << sipp.Log();

    Phone phone("alice", "alicepw", sipp.port());
    ASSERT_TRUE(phone.started());
    phone.sip().SetRegistered(true);
    ASSERT_TRUE(phone.CallAndStartMedia("echo")) << phone.Seen() << sipp.Log();
    const int channel = phone.Channel();
    ASSERT_GE(channel, 0);
    EXPECT_EQ(phone.Remote().port, echoPort);

    std::this_thread::sleep_for(500ms);
    const Received got = Listen(phone.engine(), channel, 3s);
    const auto& pcm = got.pcm;
    CheckArrivals(got.rtp, c.pt, static_cast<uint16_t>(echoPort), c.payload, got.seconds);
    ASSERT_GT(pcm.size(), 8000u * 2);
    EXPECT_GT(RmsDbfs(pcm), -20.0);
    EXPECT_GE(ToneDb(pcm, kOurTone) - ToneDb(pcm, kPeerTone), 20.0) << "our 440 Hz came back";

    // Control: what comes back follows what we send.
    phone.engine().SetTestTone(channel, kOurTone, 0.0);
    std::this_thread::sleep_for(600ms);
    phone.engine().TakeReceivedPcm(channel);
    std::this_thread::sleep_for(1s);
    const auto quiet = phone.engine().TakeReceivedPcm(channel);
    ASSERT_GT(quiet.size(), 4000u);
    EXPECT_LT(RmsDbfs(quiet), -50.0);

    EXPECT_TRUE(phone.HangUp()) << phone.Seen();
    EXPECT_EQ(sipp.Wait(10s), 0) << sipp.Log();
}

INSTANTIATE_TEST_SUITE_P(Codecs, SippEcho,
                         ::testing::Values(EchoCase{"PCMU", 0, 160}, EchoCase{"PCMA", 8, 160},
                                           EchoCase{"G729", 18, 20}),
                         [](const auto& p) { return std::string(p.param.codec); });

// ------------------------------------------------------------------ sipp calling us

// A call from a caller whose offer lists PCMU fifth (after codecs we lack) carries audio both
// ways; the caller then holds the call the old way (0.0.0.0) and resumes it: the call stays up,
// our sending stops while held and comes back after. sipp checks each of our answers.
TEST(SippCaller, PcmuFifthCarriesAudioAndAHoldByAddressKeepsTheCall) {
    if (!HavePrograms({"sipp"})) {
        GTEST_SKIP() << "sipp is not installed";
    }
    // sipp echoes audio on this port and video two above it.
    const int echoPort = testsupport::FreePort({.span = 3});
    SippPeer sipp;
    // sipp is the server here: the phone takes calls only from its server.
    Phone phone("alice", "alicepw", sipp.port());
    ASSERT_TRUE(phone.started());
    ASSERT_TRUE(
        sipp.StartUac(kData + "/uac_pcmu_fifth_hold.xml", "127.0.0.1:" + std::to_string(phone.sipPort()),
                      {"-s", "alice", "-mi", "127.0.0.1", "-mp", std::to_string(echoPort), "-rtp_echo"}))
        << sipp.Log();
    ASSERT_TRUE(phone.WaitFor(SNotifyMsg::e_call_incoming, 20s)) << phone.Seen() << sipp.Log();
    ASSERT_EQ(phone.sip().AcceptCall(1), 0);
    ASSERT_TRUE(phone.WaitFor(SNotifyMsg::e_call_connected, 15s)) << phone.Seen() << sipp.Log();
    ASSERT_TRUE(phone.RestartMedia());
    int channel = phone.Channel();
    ASSERT_GE(channel, 0);
    CMediaDes remote = phone.Remote();
    EXPECT_EQ(remote.port, echoPort);
    ASSERT_FALSE(remote.audioCodecs.empty());
    EXPECT_EQ(remote.audioCodecs.front().mask, e_codec_pcmu);

    std::this_thread::sleep_for(500ms);
    Received got = Listen(phone.engine(), channel, 3s);
    CheckArrivals(got.rtp, 0, static_cast<uint16_t>(echoPort), 160, got.seconds);
    ASSERT_GT(got.pcm.size(), 8000u * 2);
    EXPECT_GE(ToneDb(got.pcm, kOurTone) - ToneDb(got.pcm, kPeerTone), 20.0) << "our 440 Hz came back";

    // Held by address: nothing is sent to the peer, so nothing comes back; the call stays.
    ASSERT_TRUE(phone.WaitFor(SNotifyMsg::e_call_modify, 20s)) << phone.Seen() << sipp.Log();
    ASSERT_TRUE(phone.RestartMedia());
    remote = phone.Remote();
    EXPECT_EQ(remote.address, 0u);
    EXPECT_EQ(remote.direction, e_dir_sendonly);
    channel = phone.Channel();
    std::this_thread::sleep_for(500ms);
    if (channel >= 0) {
        got = Listen(phone.engine(), channel, 2s);
        EXPECT_LT(got.rtp.size(), 5u) << "we sent while the peer held the call";
    }

    // Resumed with a real address: the audio comes back.
    ASSERT_TRUE(phone.WaitFor(SNotifyMsg::e_call_modify, 20s)) << phone.Seen() << sipp.Log();
    ASSERT_TRUE(phone.RestartMedia());
    remote = phone.Remote();
    EXPECT_EQ(remote.port, echoPort);
    EXPECT_EQ(remote.direction, e_dir_sendrecv);
    channel = phone.Channel();
    ASSERT_GE(channel, 0);
    std::this_thread::sleep_for(500ms);
    got = Listen(phone.engine(), channel, 3s);
    CheckArrivals(got.rtp, 0, static_cast<uint16_t>(echoPort), 160, got.seconds);
    EXPECT_GE(ToneDb(got.pcm, kOurTone) - ToneDb(got.pcm, kPeerTone), 20.0) << "our 440 Hz came back";

    EXPECT_TRUE(phone.WaitFor(SNotifyMsg::e_call_remote_bye, 20s)) << phone.Seen();
    phone.media().StopAllMedia();
    EXPECT_EQ(sipp.Wait(20s), 0) << sipp.Log();
}

// ------------------------------------------------------------------ baresip through kamailio

TEST(BaresipThroughKamailio, EachSideHearsTheOthersTone) {
    if (!HavePrograms({"kamailio", "baresip"})) {
        GTEST_SKIP() << "kamailio or baresip is not installed";
    }
    KamailioServer k;
    ASSERT_TRUE(k.Start()) << k.Log();
    BaresipPeer bob;
    ASSERT_TRUE(bob.Start({"bob", "bobpw", k.port(), true, kPeerTone, {}})) << bob.Log();
    ASSERT_TRUE(bob.WaitRegistered()) << bob.Log();

    Phone alice("alice", "alicepw", k.port());
    ASSERT_TRUE(alice.started());
    ASSERT_TRUE(alice.Register()) << alice.Seen() << k.Log();
    ASSERT_TRUE(alice.CallAndStartMedia("bob")) << alice.Seen() << bob.Log();
    const int channel = alice.Channel();
    ASSERT_GE(channel, 0);
    const CMediaDes remote = alice.Remote();
    ASSERT_FALSE(remote.audioCodecs.empty());
    const int pt = remote.audioCodecs.front().payloadType;
    EXPECT_TRUE(pt == 0 || pt == 8) << "baresip has G.711 only; chose " << pt;

    // What we hear: baresip's tone.
    std::this_thread::sleep_for(500ms);
    const Received got = Listen(alice.engine(), channel, 3s);
    const auto& pcm = got.pcm;
    CheckArrivals(got.rtp, pt, remote.port, 160, got.seconds);
    ASSERT_GT(pcm.size(), 8000u * 2);
    EXPECT_GT(RmsDbfs(pcm), -20.0);
    EXPECT_GE(ToneDb(pcm, kPeerTone) - ToneDb(pcm, kOurTone), 20.0) << "we hear baresip's 1000 Hz";

    // The last stretch of the call we send silence: baresip's dump must fall silent with it.
    alice.engine().SetTestTone(channel, kOurTone, 0.0);
    const auto silenceFrom = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1500ms);
    // The dump ends when the BYE arrives; a busy machine may have slept longer than asked.
    const size_t silenceMs = static_cast<size_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - silenceFrom)
            .count());
    EXPECT_TRUE(alice.HangUp()) << alice.Seen();
    ASSERT_TRUE(bob.WaitForLog("terminated", 10s)) << bob.Log();

    std::vector<int16_t> heard;
    int rate = 0;
    ASSERT_TRUE(bob.WaitForReceivedAudio(heard, rate, 10s)) << bob.Log();
    ASSERT_GT(rate, 0);
    const size_t perSecond = static_cast<size_t>(rate);
    ASSERT_GT(heard.size(), perSecond * 4) << "about 5 s of call";
    const size_t end = heard.size();
    auto samples = [&](size_t ms) { return perSecond * ms / 1000; };
    ASSERT_GT(end, samples(silenceMs + 2100)) << "the call is longer than its tone and its silence";
    // With 1.5 s of silence: [end - 3.6 s, end - 1.8 s] our tone; [end - 1.1 s, end - 0.1 s] our
    // silence (0.4 s allowed for the last tone still on its way).
    const size_t toneFrom = end - samples(silenceMs + 2100), toneTo = end - samples(silenceMs + 300);
    EXPECT_GT(RmsDbfs(heard, toneFrom, toneTo), -20.0);
    EXPECT_GE(
        ToneDb(heard, kOurTone, toneFrom, toneTo, rate) - ToneDb(heard, kPeerTone, toneFrom, toneTo, rate),
        20.0)
        << "baresip hears our 440 Hz";
    EXPECT_LT(RmsDbfs(heard, end - samples(silenceMs - 400), end - samples(100)), -50.0);
}

// baresip holds the call (a sendonly re-offer) and resumes it: we answer recvonly and then
// sendrecv, the call stays up, and after the resume we hear its tone again.
TEST(BaresipThroughKamailio, HoldAndResumeKeepTheCall) {
    if (!HavePrograms({"kamailio", "baresip"})) {
        GTEST_SKIP() << "kamailio or baresip is not installed";
    }
    KamailioServer k;
    ASSERT_TRUE(k.Start()) << k.Log();
    BaresipPeer bob;
    ASSERT_TRUE(bob.Start({"bob", "bobpw", k.port(), true, kPeerTone, {}})) << bob.Log();
    ASSERT_TRUE(bob.WaitRegistered()) << bob.Log();
    Phone alice("alice", "alicepw", k.port());
    ASSERT_TRUE(alice.started());
    ASSERT_TRUE(alice.Register()) << alice.Seen() << k.Log();
    ASSERT_TRUE(alice.CallAndStartMedia("bob")) << alice.Seen() << bob.Log();

    ASSERT_TRUE(bob.Command("hold")) << bob.Log();
    ASSERT_TRUE(alice.WaitFor(SNotifyMsg::e_call_modify, 20s)) << alice.Seen() << bob.Log();
    ASSERT_TRUE(alice.RestartMedia());
    EXPECT_EQ(alice.Remote().direction, e_dir_sendonly);
    {
        MediaLockGuard hold(g_mediaLock);
        EXPECT_EQ(alice.media().basicAudio().localDes().direction, e_dir_recvonly);
        EXPECT_NE(alice.media().basicAudio().localDes().port, 0) << "a hold is never a rejected stream";
        EXPECT_FALSE(alice.media().basicAudio().sending());
    }

    ASSERT_TRUE(bob.Command("resume")) << bob.Log();
    ASSERT_TRUE(alice.WaitFor(SNotifyMsg::e_call_modify, 20s)) << alice.Seen() << bob.Log();
    ASSERT_TRUE(alice.RestartMedia());
    EXPECT_EQ(alice.Remote().direction, e_dir_sendrecv);
    const int channel = alice.Channel();
    ASSERT_GE(channel, 0);
    std::this_thread::sleep_for(500ms);
    const Received got = Listen(alice.engine(), channel, 3s);
    ASSERT_GT(got.pcm.size(), 8000u * 2);
    EXPECT_GE(ToneDb(got.pcm, kPeerTone) - ToneDb(got.pcm, kOurTone), 20.0) << "we hear baresip again";
    {
        MediaLockGuard hold(g_mediaLock);
        EXPECT_TRUE(alice.media().basicAudio().sending());
    }
    EXPECT_TRUE(alice.HangUp()) << alice.Seen();
}

}  // namespace
