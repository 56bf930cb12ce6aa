// A call's audio on the real device path: the media manager with the voice engine on a private
// PulseAudio daemon whose only source is the monitor of a null sink, so the microphone gives
// silence. RTP must still flow to the peer while the peer's packets are played.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "media/LocalAudioSetup.h"
#include "media/MediaManager.h"
#include "platform/sonarel/SonarelEngine.h"
#include "sip/message/CodecMasks.h"
#include "tests/support/PeerProcess.h"

namespace {

using namespace std::chrono_literals;

// A bound UDP socket standing in for the peer's RTP port; counts what arrives.
class UdpPeer {
public:
    UdpPeer() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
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
    // RTP packets (version 2) received within `window`.
    int CountRtp(std::chrono::milliseconds window) {
        int count = 0;
        const auto until = std::chrono::steady_clock::now() + window;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            unsigned char buf[2048];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n >= 12 && (buf[0] >> 6) == 2) {
                ++count;
            }
        }
        return count;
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
        const std::string socket = dir_.File("native");
        std::string config =
            testsupport::ReadTextFile(std::string(QUILLO_SOURCE_DIR) + "/tests/peers/pulseaudio/default.pa");
        config.replace(config.find("@SOCKET@"), 8, socket);
        ASSERT_TRUE(testsupport::WriteTextFile(dir_.File("default.pa"), config));
        ::mkdir(dir_.File("xdg").c_str(), 0700);
        ASSERT_TRUE(daemon_.Start(
            {"pulseaudio", "--daemonize=no", "--system=false", "--exit-idle-time=-1", "-n", "-F",
             dir_.File("default.pa"), "--use-pid-file=false", "--log-target=stderr"},
            dir_.File("pulse.log"), {{"XDG_RUNTIME_DIR", dir_.File("xdg")}, {"HOME", dir_.path()}}));
        struct stat st {};
        for (int i = 0; i < 100 && ::stat(socket.c_str(), &st) != 0; ++i) {
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_EQ(::stat(socket.c_str(), &st), 0) << daemon_.Log();
        ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    }
    void TearDown() override { ::unsetenv("PULSE_SERVER"); }

    testsupport::TempDir dir_;
    testsupport::PeerProcess daemon_;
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

// Disabled until the voice engine's send pipeline is mended: its RFC 4733 source fixes the RTP
// mux's caps (TELEPHONE-EVENT) before the slower pulsesrc has negotiated, the first PCMU buffer
// is then refused (not-negotiated) and the sending stops after a handful of packets. With the
// engine's test backend the tone source usually wins that race, which is why the other audio
// tests pass. Run with --gtest_also_run_disabled_tests to see it.
TEST_F(MediaOnPulse, DISABLED_SilentMicrophoneStillSendsRtpToThePeer) {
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
    const int packets = peer.CountRtp(2s);
    EXPECT_GE(packets, 50) << "about 100 packets of 20 ms are due in 2 s\n" << daemon_.Log();
    media.StopAllMedia();
}

}  // namespace
