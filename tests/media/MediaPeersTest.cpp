// Our SIP stack and media manager against independent peers on loopback. sipp answers with one
// codec and echoes the RTP: our 440 Hz must come back through the network and the codec. baresip,
// called through kamailio, sends 1000 Hz while we send 440 Hz; each side checks what it heard
// (our test sink, baresip's dump of what it decoded), with silence as the control.
// The test plays the UI's part: it starts media on e_call_connected and stops it after the call.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "media/LocalAudioSetup.h"
#include "media/MediaLock.h"
#include "media/MediaManager.h"
#include "platform/sonarel/SonarelEngine.h"
#include "sip/stack/CSdpMediaBridge.h"
#include "sip/stack/SIP_Control.h"
#include "tests/media/AudioAnalysis.h"
#include "tests/support/PeerProcess.h"

namespace {

using namespace std::chrono_literals;
using audiotest::RmsDbfs;
using audiotest::ToneDb;
using testsupport::PeerProcess;
using testsupport::TempDir;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr double kOurTone = 440.0;  // the test backend's tone
constexpr double kPeerTone = 1000.0;
const std::string kPeers = std::string(QUILLO_SOURCE_DIR) + "/tests/peers";
const std::string kData = std::string(QUILLO_SOURCE_DIR) + "/tests/media/data";

std::string Fill(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [key, value] : values) {
        for (size_t p = text.find(key); p != std::string::npos; p = text.find(key, p + value.size())) {
            text.replace(p, key.size(), value);
        }
    }
    return text;
}

bool HavePrograms(std::initializer_list<const char*> programs) {
    for (const char* p : programs) {
        if (!testsupport::HaveProgram(p)) {
            return false;
        }
    }
    return true;
}

bool WaitForText(const PeerProcess& p, const std::string& text, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (p.Log().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// True once something answers a SIP OPTIONS on 127.0.0.1:port.
bool SipAnswers(int port, std::chrono::milliseconds timeout) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(kLoopback);
    socklen_t length = sizeof local;
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(kLoopback);
    const std::string ping =
        "OPTIONS sip:127.0.0.1:" + std::to_string(port) +
        " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(ntohs(local.sin_port)) +
        ";branch=z9hG4bKprobe\r\nFrom: <sip:probe@127.0.0.1>;tag=p\r\nTo: <sip:127.0.0.1>\r\n"
        "Call-ID: probe@127.0.0.1\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\n"
        "Content-Length: 0\r\n\r\n";
    bool answered = false;
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!answered && std::chrono::steady_clock::now() < until) {
        ::sendto(fd, ping.data(), ping.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            char buffer[2048];
            answered = ::recv(fd, buffer, sizeof buffer, 0) > 0;
        }
    }
    ::close(fd);
    return answered;
}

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
        sip_.SetListenAddress(static_cast<uint16_t>(testsupport::FreeUdpPort()), kLoopback);
        sip_.SetT1(200);
        started_ = sip_.StartModule();
    }
    ~Phone() {
        sip_.SetNotifySink(nullptr);
        sip_.StopModule();
        media_->StopAllMedia();
    }

    bool started() const { return started_; }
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
    TempDir dir;
    const int sippPort = testsupport::FreeUdpPort();
    const int echoPort = testsupport::FreeUdpPortPair();
    PeerProcess sipp;
    ASSERT_TRUE(sipp.Start({"sipp",
                            "-sf",
                            kData + "/uas_echo.xml",
                            "-i",
                            "127.0.0.1",
                            "-p",
                            std::to_string(sippPort),
                            "-mi",
                            "127.0.0.1",
                            "-mp",
                            std::to_string(echoPort),
                            "-rtp_echo",
                            "-key",
                            "pt",
                            std::to_string(c.pt),
                            "-key",
                            "codec",
                            c.codec,
                            "-m",
                            "1",
                            "-nostdin",
                            "-timeout",
                            "30",
                            "-trace_err",
                            "-error_file",
                            dir.File("sipp.err")},
                           dir.File("sipp.log"), {}, dir.path()));
    std::this_thread::sleep_for(300ms);

    Phone phone("alice", "alicepw", sippPort);
    ASSERT_TRUE(phone.started());
    phone.sip().SetRegistered(true);
    ASSERT_TRUE(phone.CallAndStartMedia("echo")) << phone.Seen() << sipp.Log();
    const int channel = phone.Channel();
    ASSERT_GE(channel, 0);
    EXPECT_EQ(phone.Remote().port, echoPort);

    std::this_thread::sleep_for(500ms);
    phone.engine().TakeReceivedPcm(channel);
    phone.engine().TakeReceivedRtp(channel);
    std::this_thread::sleep_for(3s);
    const auto rtp = phone.engine().TakeReceivedRtp(channel);
    const auto pcm = phone.engine().TakeReceivedPcm(channel);
    CheckArrivals(rtp, c.pt, static_cast<uint16_t>(echoPort), c.payload, 3.0);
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
    EXPECT_EQ(sipp.Wait(10s), 0) << sipp.Log() << testsupport::ReadTextFile(dir.File("sipp.err"));
}

INSTANTIATE_TEST_SUITE_P(Codecs, SippEcho,
                         ::testing::Values(EchoCase{"PCMU", 0, 160}, EchoCase{"PCMA", 8, 160},
                                           EchoCase{"G729", 18, 20}),
                         [](const auto& p) { return std::string(p.param.codec); });

// ------------------------------------------------------------------ baresip through kamailio

class Kamailio {
public:
    bool Start() {
        port_ = testsupport::FreeUdpPort();
        const std::string cfg = dir_.File("kamailio.cfg");
        testsupport::WriteTextFile(cfg, Fill(testsupport::ReadTextFile(kPeers + "/kamailio/kamailio.cfg.in"),
                                             {{"@ADDR@", "127.0.0.1"}, {"@PORT@", std::to_string(port_)}}));
        ::mkdir(dir_.File("run").c_str(), 0700);
        return proc_.Start({"kamailio", "-f", cfg, "-DD", "-E", "-Y", dir_.File("run"), "-P",
                            dir_.File("run/k.pid"), "-m", "64", "-M", "8"},
                           dir_.File("kamailio.log")) &&
               SipAnswers(port_, 10s);
    }
    int port() const { return port_; }
    std::string Log() const { return proc_.Log(); }

private:
    TempDir dir_;
    PeerProcess proc_;
    int port_ = 0;
};

// baresip answering on its own, sending a tone file and dumping what it decodes.
class Baresip {
public:
    bool Start(const std::string& user, const std::string& password, int registrarPort, double tone) {
        const int sip = testsupport::FreeUdpPortPair();
        const int rtp = testsupport::FreeUdpPortPair();
        if (!audiotest::WriteToneWav(dir_.File("tone.wav"), tone, 30.0)) {
            return false;
        }
        ::mkdir(dir_.File("dump").c_str(), 0700);
        std::string config = Fill(testsupport::ReadTextFile(kPeers + "/baresip/config.in"),
                                  {{"@SIP@", "127.0.0.1:" + std::to_string(sip)},
                                   {"@RTP_LO@", std::to_string(rtp)},
                                   {"@RTP_HI@", std::to_string(rtp + 1)},
                                   {"@WAV@", dir_.File("tone.wav")},
                                   {"@NAME@", user}});
        config += "snd_path " + dir_.File("dump") + "\nmodule sndfile.so\n";
        testsupport::WriteTextFile(dir_.File("config"), config);
        testsupport::WriteTextFile(dir_.File("accounts"),
                                   Fill(testsupport::ReadTextFile(kPeers + "/baresip/accounts.in"),
                                        {{"@USER@", user},
                                         {"@REGISTRAR@", "127.0.0.1:" + std::to_string(registrarPort)},
                                         {"@PASSWORD@", password},
                                         {"@ANSWERMODE@", "auto"}}));
        return proc_.Start({"baresip", "-f", dir_.path()}, dir_.File("baresip.log")) &&
               WaitForText(proc_, "200 OK", 10s);
    }

    // What baresip decoded from us (its sndfile dump), and the dump's rate.
    bool Heard(std::vector<int16_t>& pcm, int& rate) const {
        bool found = false;
        if (DIR* d = ::opendir(dir_.File("dump").c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                if (name.size() > 8 && name.compare(name.size() - 8, 8, "-dec.wav") == 0) {
                    found = audiotest::ReadWav(dir_.File("dump") + "/" + name, pcm, rate);
                }
            }
            ::closedir(d);
        }
        return found;
    }
    PeerProcess& proc() { return proc_; }
    std::string Log() const { return proc_.Log(); }

private:
    TempDir dir_;
    PeerProcess proc_;
};

TEST(BaresipThroughKamailio, EachSideHearsTheOthersTone) {
    if (!HavePrograms({"kamailio", "baresip"})) {
        GTEST_SKIP() << "kamailio or baresip is not installed";
    }
    Kamailio k;
    ASSERT_TRUE(k.Start()) << k.Log();
    Baresip bob;
    ASSERT_TRUE(bob.Start("bob", "bobpw", k.port(), kPeerTone)) << bob.Log();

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
    alice.engine().TakeReceivedPcm(channel);
    alice.engine().TakeReceivedRtp(channel);
    std::this_thread::sleep_for(3s);
    const auto rtp = alice.engine().TakeReceivedRtp(channel);
    const auto pcm = alice.engine().TakeReceivedPcm(channel);
    CheckArrivals(rtp, pt, remote.port, 160, 3.0);
    ASSERT_GT(pcm.size(), 8000u * 2);
    EXPECT_GT(RmsDbfs(pcm), -20.0);
    EXPECT_GE(ToneDb(pcm, kPeerTone) - ToneDb(pcm, kOurTone), 20.0) << "we hear baresip's 1000 Hz";

    // The last stretch of the call we send silence: baresip's dump must fall silent with it.
    alice.engine().SetTestTone(channel, kOurTone, 0.0);
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(alice.HangUp()) << alice.Seen();
    ASSERT_TRUE(WaitForText(bob.proc(), "terminated", 5s)) << bob.Log();
    std::this_thread::sleep_for(300ms);  // baresip closes its dump files

    std::vector<int16_t> heard;
    int rate = 0;
    ASSERT_TRUE(bob.Heard(heard, rate)) << bob.Log();
    ASSERT_GT(rate, 0);
    const size_t perSecond = static_cast<size_t>(rate);
    ASSERT_GT(heard.size(), perSecond * 4) << "about 5 s of call";
    const size_t end = heard.size();
    // [end - 3.6 s, end - 1.8 s]: our tone; [end - 1.1 s, end - 0.1 s]: our silence.
    const size_t toneFrom = end - perSecond * 36 / 10, toneTo = end - perSecond * 18 / 10;
    EXPECT_GT(RmsDbfs(heard, toneFrom, toneTo), -20.0);
    EXPECT_GE(
        ToneDb(heard, kOurTone, toneFrom, toneTo, rate) - ToneDb(heard, kPeerTone, toneFrom, toneTo, rate),
        20.0)
        << "baresip hears our 440 Hz";
    EXPECT_LT(RmsDbfs(heard, end - perSecond * 11 / 10, end - perSecond / 10), -50.0);
}

}  // namespace
