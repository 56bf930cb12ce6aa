// A call's audio on the real device path: the media manager with the voice engine on a private
// PulseAudio daemon whose only source is the monitor of a null sink, so the microphone gives
// silence. RTP must still flow to the peer while the peer's packets are played.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "media/LocalAudioSetup.h"
#include "media/MediaManager.h"
#include "sdp/CodecMasks.h"
#include "sonarel/SonarelEngine.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/PulseDaemon.h"

namespace {

using namespace std::chrono_literals;

// One RTP packet as the peer saw it.
struct Received {
    int pt = 0;
    uint32_t ssrc = 0;
    bool eventEnd = false;  // telephone-event packets: the E bit
    std::chrono::steady_clock::time_point at;
};

// A bound UDP socket standing in for the peer's RTP port; records the RTP that arrives.
class UdpPeer {
public:
    UdpPeer() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~UdpPeer() { ::close(fd_); }
    uint16_t port() const { return port_; }

    // RTP packets (version 2) received until `until`; with `stopAtFirst`, returns at the first.
    std::vector<Received> Collect(std::chrono::steady_clock::time_point until, bool stopAtFirst = false) {
        std::vector<Received> got;
        while (std::chrono::steady_clock::now() < until && !(stopAtFirst && !got.empty())) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            unsigned char buf[2048];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n >= 12 && (buf[0] >> 6) == 2) {
                Received r;
                r.pt = buf[1] & 0x7F;
                r.ssrc =
                    (uint32_t{buf[8]} << 24) | (uint32_t{buf[9]} << 16) | (uint32_t{buf[10]} << 8) | buf[11];
                r.eventEnd = n >= 16 && (buf[13] & 0x80) != 0;
                r.at = std::chrono::steady_clock::now();
                got.push_back(r);
            }
        }
        return got;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

class MediaOnPulse : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::HaveProgram("pulseaudio")) {
            GTEST_SKIP() << "pulseaudio is not installed";
        }
        ASSERT_TRUE(daemon_.Start(std::string(QUILLO_SOURCE_DIR) + "/tests/peers/pulseaudio/default.pa"))
            << daemon_.Log();
    }

    testsupport::PulseDaemon daemon_;
};

CMediaDes PeerAnswer(uint16_t port) {
    CMediaDes d;
    d.kind = e_media_audio;
    d.direction = e_dir_sendrecv;
    d.address = htonl(INADDR_LOOPBACK);
    d.port = port;
    d.audioCodecs.push_back(AudioCodecEntry{e_codec_pcmu, 20, 0});
    d.audioCodecs.push_back(AudioCodecEntry{e_codec_telephone_event, 20, 101});
    return d;
}

// The microphone's audio and an RFC 4733 digit share the one RTP stream; sending must go on
// after the first packets and after the digit (a second RTP source racing the microphone's
// negotiation used to stop it).
TEST_F(MediaOnPulse, SilentMicrophoneStillSendsRtpToThePeer) {
    UdpPeer peer;
    SonarelEngine engine;
    LocalSetup setup([](const StunAddress&, uint16_t) { return StunNatResult{}; },
                     [] { return uint32_t{INADDR_LOOPBACK}; });
    LocalSetupSettings s;
    s.AudioPort = static_cast<uint16_t>(testsupport::FreeUdpPort("127.0.0.1"));
    setup.SetSettings(s);
    MediaEnvironment env;
    env.engine = &engine;
    env.localSetup = &setup;
    env.pinhole = [](const PinholeEndpoint&, const PinholeEndpoint&, const std::atomic<bool>&) { return 0; };
    MediaManager media(env);
    SetLocalAudioMediaDes(media, setup);

    std::vector<CMediaDes> offer;
    media.GetLocalDescriptions(offer);
    ASSERT_EQ(offer.size(), 1u);
    ASSERT_EQ(media.SetRemoteDescriptions({PeerAnswer(peer.port())}, true), 0);
    ASSERT_EQ(media.StartMedia(), 0);
    ASSERT_TRUE(media.WaitForStarts(10s));
    // A device may take a moment to deliver its first audio (the test daemon's null sink renders
    // its first block up to two seconds after it starts); sending must then go on.
    const auto first = peer.Collect(std::chrono::steady_clock::now() + 30s, true);
    ASSERT_FALSE(first.empty()) << "no RTP at all\n" << daemon_.Log();
    const uint32_t ssrc = first.front().ssrc;
    auto Audio = [](const std::vector<Received>& got, std::chrono::steady_clock::time_point from) {
        return std::count_if(got.begin(), got.end(),
                             [from](const Received& r) { return r.pt == 0 && r.at >= from; });
    };
    const auto steady = peer.Collect(std::chrono::steady_clock::now() + 2s);
    EXPECT_GE(Audio(steady, {}), 50) << "about 100 packets of 20 ms are due in 2 s";

    ASSERT_EQ(media.SendDtmf(5), 0);
    const auto afterDigit = std::chrono::steady_clock::now();
    const auto withDigit = peer.Collect(afterDigit + 3s);
    int events = 0;
    bool ended = false;
    for (const auto& r : withDigit) {
        EXPECT_EQ(r.ssrc, ssrc) << "one stream: audio and events share the SSRC";
        if (r.pt == 101) {
            ++events;
            ended = ended || r.eventEnd;
        }
    }
    EXPECT_GT(events, 2);
    EXPECT_TRUE(ended);
    EXPECT_GE(Audio(withDigit, afterDigit + 1s), 50) << "audio goes on after the digit";
    media.StopAllMedia();
}

}  // namespace
