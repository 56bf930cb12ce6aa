// Two Sonarel engines on loopback exchange tones over RTP; the receiver checks the packets on the
// wire and the decoded audio (frequency and level, with silence as the control).
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <tuple>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include <map>
#include <optional>
#include <thread>

#include "sonarel/SonarelEngine.h"
#include "stun/LocalPorts.h"
#include "tests/media/AudioAnalysis.h"
#include "tests/support/LoopbackUdpSocket.h"
#include "tests/support/PeerProcess.h"

namespace {

using namespace std::chrono_literals;
using audiotest::RmsDbfs;
using audiotest::ToneDb;

constexpr uint32_t kLoopback = 0x7F000001;

int CodecIndex(SonarelEngine& engine, const std::string& name) {
    for (int i = 0; i < engine.GetCodecCount(); ++i) {
        GipsCodecInst c;
        if (engine.GetCodec(i, c) == 0 && c.plname == name) {
            return i;
        }
    }
    return -1;
}

struct Endpoint {
    SonarelEngine engine;
    int channel = -1;
    int port = 0;
    double tone = 0;

    Endpoint() {
        EXPECT_EQ(engine.Init(), 0);
        engine.UseTestBackend(true);
    }

    // Channel set-up in the order the media manager uses.
    void Open(int localPort, int remotePort, const std::string& codecName, double frequency,
              int packetSamples = 160) {
        port = localPort;
        tone = frequency;
        channel = engine.CreateChannel();
        ASSERT_GE(channel, 0);
        ASSERT_EQ(engine.SetSoundDevices(-1, -1), 0);
        ASSERT_EQ(engine.SetSendPort(channel, remotePort), 0);
        ASSERT_EQ(engine.SetSendAddress(channel, "127.0.0.1"), 0);
        ASSERT_EQ(engine.SetLocalReceiver(channel, localPort, 0, "127.0.0.1"), 0);
        GipsCodecInst codec;
        ASSERT_EQ(engine.GetCodec(CodecIndex(engine, codecName), codec), 0);
        codec.pacsize = packetSamples;
        ASSERT_EQ(engine.SetSendCodec(channel, codec), 0);
        GipsCodecInst event;
        ASSERT_EQ(engine.GetCodec(CodecIndex(engine, "audio/telephone-event"), event), 0);
        ASSERT_EQ(engine.SetReceivePayloadType(channel, event), 0);
        engine.SetTestTone(channel, frequency, 0.5);
        ASSERT_EQ(engine.StartReceive(channel), 0);
        ASSERT_EQ(engine.SetDtmfPayloadType(channel, 101), 0);
        ASSERT_EQ(engine.StartSend(channel), 0);
        ASSERT_EQ(engine.StartPlayout(channel), 0);
    }
};

uint16_t Seq(const SonarelRtpPacket& p) {
    return static_cast<uint16_t>((p.head[2] << 8) | p.head[3]);
}
uint32_t Ts(const SonarelRtpPacket& p) {
    return (uint32_t{p.head[4]} << 24) | (uint32_t{p.head[5]} << 16) | (uint32_t{p.head[6]} << 8) | p.head[7];
}
uint32_t Ssrc(const SonarelRtpPacket& p) {
    return (uint32_t{p.head[8]} << 24) | (uint32_t{p.head[9]} << 16) | (uint32_t{p.head[10]} << 8) |
           p.head[11];
}
int Pt(const SonarelRtpPacket& p) {
    return p.head[1] & 0x7F;
}

class TwoEngines : public ::testing::TestWithParam<std::pair<std::string, int>> {
protected:
    void SetUp() override {
        ASSERT_GE(CodecIndex(a_.engine, codec()), 0) << codec() << " is missing from the engine";
        const int pa = testsupport::FreeUdpPort("127.0.0.1");
        int pb = testsupport::FreeUdpPort("127.0.0.1");
        while (pb == pa) {
            pb = testsupport::FreeUdpPort("127.0.0.1");
        }
        a_.Open(pa, pb, codec(), 440);
        b_.Open(pb, pa, codec(), 1000);
    }
    const std::string& codec() const { return GetParam().first; }
    int payloadType() const { return GetParam().second; }

    Endpoint a_, b_;
};

// Packets from one sender, as the other end received them.
void CheckWire(const std::vector<SonarelRtpPacket>& all, int pt, uint16_t senderPort, double seconds) {
    std::vector<SonarelRtpPacket> audio;
    for (const auto& p : all) {
        if (Pt(p) == pt) {
            audio.push_back(p);
        }
    }
    ASSERT_GT(audio.size(), 20u);
    // Over the span the packets themselves cover: a busy machine may stretch the test's window.
    const double span = std::chrono::duration<double>(audio.back().at - audio.front().at).count();
    EXPECT_GT(span, seconds * 0.8);
    const double rate = static_cast<double>(audio.size() - 1) / span;
    EXPECT_NEAR(rate, 50.0, 5.0) << "packets per second";
    const uint32_t ssrc = Ssrc(audio.front());
    const size_t payload = pt == 18 ? 20 : 160;  // 20 ms of G.729 is two 10-byte frames
    int gaps = 0;
    for (size_t i = 0; i < audio.size(); ++i) {
        const auto& p = audio[i];
        ASSERT_EQ(p.head[0] >> 6, 2) << "RTP version";
        EXPECT_EQ(p.size, 12 + payload);
        EXPECT_EQ(Ssrc(p), ssrc);
        EXPECT_EQ(p.fromIp, kLoopback);
        EXPECT_EQ(p.fromPort, senderPort) << "symmetric RTP: sent from the advertised port";
        if (i > 0) {
            const uint16_t seqStep = static_cast<uint16_t>(Seq(p) - Seq(audio[i - 1]));
            const uint32_t tsStep = Ts(p) - Ts(audio[i - 1]);
            if (seqStep != 1) {
                ++gaps;
            } else {
                EXPECT_EQ(tsStep, 160u);
            }
        }
    }
    EXPECT_LE(gaps, static_cast<int>(audio.size() / 100)) << "loss under 1 %";
}

TEST_P(TwoEngines, TonesCrossInBothDirections) {
    std::this_thread::sleep_for(500ms);  // let the jitter buffers fill
    a_.engine.TakeReceivedPcm(a_.channel);
    b_.engine.TakeReceivedPcm(b_.channel);
    a_.engine.TakeReceivedRtp(a_.channel);
    b_.engine.TakeReceivedRtp(b_.channel);
    std::this_thread::sleep_for(3s);
    const auto atB = b_.engine.TakeReceivedRtp(b_.channel);
    const auto atA = a_.engine.TakeReceivedRtp(a_.channel);
    const auto pcmB = b_.engine.TakeReceivedPcm(b_.channel);
    const auto pcmA = a_.engine.TakeReceivedPcm(a_.channel);

    CheckWire(atB, payloadType(), static_cast<uint16_t>(a_.port), 3.0);
    CheckWire(atA, payloadType(), static_cast<uint16_t>(b_.port), 3.0);

    ASSERT_GT(pcmB.size(), 8000u * 2);
    ASSERT_GT(pcmA.size(), 8000u * 2);
    EXPECT_GT(RmsDbfs(pcmB), -20.0);
    EXPECT_GT(RmsDbfs(pcmA), -20.0);
    EXPECT_GE(ToneDb(pcmB, 440) - ToneDb(pcmB, 1000), 20.0) << "B hears A's 440 Hz";
    EXPECT_GE(ToneDb(pcmA, 1000) - ToneDb(pcmA, 440), 20.0) << "A hears B's 1000 Hz";

    // Control: with silence sent, the measurement must find silence.
    a_.engine.SetTestTone(a_.channel, 440, 0.0);
    b_.engine.SetTestTone(b_.channel, 1000, 0.0);
    std::this_thread::sleep_for(600ms);
    b_.engine.TakeReceivedPcm(b_.channel);
    std::this_thread::sleep_for(1s);
    const auto quietB = b_.engine.TakeReceivedPcm(b_.channel);
    ASSERT_GT(quietB.size(), 4000u);
    EXPECT_LT(RmsDbfs(quietB), -50.0);
}

TEST_P(TwoEngines, StoppedSenderFallsSilentAndThePortIsFreed) {
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(a_.engine.StopSend(a_.channel), 0);
    // StopSend returns once the sending thread has stopped, so only packets already on their way
    // can still arrive; a starved receiving thread may stamp those late, so the proof is a second
    // window in which nothing arrives at all.
    std::this_thread::sleep_for(500ms);
    ASSERT_FALSE(b_.engine.TakeReceivedRtp(b_.channel).empty());
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(b_.engine.TakeReceivedRtp(b_.channel).empty()) << "packets stop once sending stops";
    // B still sends and A still receives on the same socket after A stopped sending.
    EXPECT_FALSE(a_.engine.TakeReceivedRtp(a_.channel).empty());

    ASSERT_EQ(a_.engine.DeleteChannel(a_.channel), 0);
    const int fd = OpenUdpPort(static_cast<uint16_t>(a_.port), kLoopback);
    EXPECT_GE(fd, 0) << "the port can be bound again";
    if (fd >= 0) {
        ::close(fd);
    }
}

// The packet time the peer asked for (30 ms in its SDP, 240 samples in the codec record) is
// what goes out, for the codec that packs its own RTP and for one behind a payloader.
TEST(SonarelPacketTime, ThirtyMillisecondPacketsWhenAskedFor) {
    for (const auto& [name, pt, payload] :
         {std::make_tuple(std::string("PCMU"), 0, 240u), std::make_tuple(std::string("G729"), 18, 30u)}) {
        SCOPED_TRACE(name);
        Endpoint a, b;
        if (CodecIndex(a.engine, name) < 0) {
            continue;  // G.729 is listed only when its elements exist
        }
        const int pa = testsupport::FreeUdpPort("127.0.0.1");
        int pb = testsupport::FreeUdpPort("127.0.0.1");
        while (pb == pa) {
            pb = testsupport::FreeUdpPort("127.0.0.1");
        }
        a.Open(pa, pb, name, 440, 240);
        b.Open(pb, pa, name, 1000);
        std::this_thread::sleep_for(300ms);
        b.engine.TakeReceivedRtp(b.channel);
        std::this_thread::sleep_for(1s);
        int seen = 0;
        const auto packets = b.engine.TakeReceivedRtp(b.channel);
        for (size_t i = 1; i < packets.size(); ++i) {
            const auto& p = packets[i];
            if (Pt(p) != pt || Pt(packets[i - 1]) != pt ||
                static_cast<uint16_t>(Seq(p) - Seq(packets[i - 1])) != 1) {
                continue;
            }
            ++seen;
            EXPECT_EQ(p.size, 12 + payload);
            EXPECT_EQ(Ts(p) - Ts(packets[i - 1]), 240u);
        }
        EXPECT_GT(seen, 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, TwoEngines,
                         ::testing::Values(std::make_pair(std::string("PCMU"), 0),
                                           std::make_pair(std::string("PCMA"), 8),
                                           std::make_pair(std::string("G729"), 18)),
                         [](const auto& p) { return p.param.first; });

class Dtmf : public ::testing::Test {
protected:
    void SetUp() override {
        const int pa = testsupport::FreeUdpPort("127.0.0.1");
        int pb = testsupport::FreeUdpPort("127.0.0.1");
        while (pb == pa) {
            pb = testsupport::FreeUdpPort("127.0.0.1");
        }
        a_.Open(pa, pb, "PCMU", 440);
        b_.Open(pb, pa, "PCMU", 1000);
        std::this_thread::sleep_for(400ms);
    }
    Endpoint a_, b_;
};

TEST_F(Dtmf, Rfc4733EventsShareTheAudioStream) {
    b_.engine.TakeReceivedRtp(b_.channel);
    ASSERT_EQ(a_.engine.SendDtmf(a_.channel, 11, true), 0);  // '#'
    ASSERT_EQ(a_.engine.SendDtmf(a_.channel, 10, true), 0);  // '*' queued behind it
    std::this_thread::sleep_for(1200ms);
    const auto atB = b_.engine.TakeReceivedRtp(b_.channel);
    ASSERT_GT(atB.size(), 30u);
    const uint32_t ssrc = Ssrc(atB.front());
    std::map<int, std::vector<SonarelRtpPacket>> events;  // digit -> its packets
    int gaps = 0;
    size_t lastEvent = 0;
    for (size_t i = 0; i < atB.size(); ++i) {
        const auto& p = atB[i];
        EXPECT_EQ(Ssrc(p), ssrc) << "one stream";
        if (i > 0 && static_cast<uint16_t>(Seq(p) - Seq(atB[i - 1])) != 1) {
            ++gaps;  // events take the audio's slots: the sequence runs on without a jump
        }
        if (Pt(p) == 101) {
            ASSERT_EQ(p.size, 16u);
            events[p.head[12]].push_back(p);
            lastEvent = i;
        } else {
            EXPECT_EQ(Pt(p), 0);
        }
    }
    EXPECT_LE(gaps, 1);
    ASSERT_EQ(events.size(), 2u) << "'#' (11) then '*' (10)";
    for (const auto& [digit, packets] : events) {
        ASSERT_GE(packets.size(), 4u) << digit;
        EXPECT_TRUE(packets.front().head[1] & 0x80) << "M bit starts event " << digit;
        int ends = 0;
        for (const auto& p : packets) {
            EXPECT_EQ(Ts(p), Ts(packets.front())) << "an event keeps its start timestamp";
            ends += (p.head[13] & 0x80) ? 1 : 0;
        }
        EXPECT_EQ(ends, 3) << "the E-bit packet goes three times, digit " << digit;
        EXPECT_TRUE(packets.back().head[13] & 0x80);
        const int duration = (packets.back().head[14] << 8) | packets.back().head[15];
        EXPECT_EQ(duration, 1600) << "200 ms at 8 kHz";
    }
    EXPECT_GT(static_cast<int32_t>(Ts(events[10].front()) - Ts(events[11].front())), 0) << "'*' after '#'";
    EXPECT_LT(lastEvent + 5, atB.size()) << "audio resumes after the events";
}

TEST_F(Dtmf, InBandToneCarriesTheDigitsPair) {
    a_.engine.SetTestTone(a_.channel, 440, 0.0);
    std::this_thread::sleep_for(300ms);
    b_.engine.TakeReceivedPcm(b_.channel);
    ASSERT_EQ(a_.engine.SendDtmf(a_.channel, 5, false), 0);  // 770 Hz + 1336 Hz
    std::this_thread::sleep_for(600ms);
    const auto pcm = b_.engine.TakeReceivedPcm(b_.channel);
    ASSERT_GT(pcm.size(), 2000u);
    EXPECT_GT(RmsDbfs(pcm), -30.0);
    EXPECT_GE(ToneDb(pcm, 770) - ToneDb(pcm, 697), 20.0);
    EXPECT_GE(ToneDb(pcm, 1336) - ToneDb(pcm, 1209), 20.0);
}

// Each digit goes out although the one before it has been sent completely in the meantime.
TEST_F(Dtmf, EveryLaterDigitGoesOutToo) {
    // Out of band: the digit's final (E-bit) event packet reaches the other side, and audio
    // follows it (the event is over before the next digit is asked for).
    auto eventArrives = [this](int digit) {
        bool ended = false;
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < until) {
            for (const auto& p : b_.engine.TakeReceivedRtp(b_.channel)) {
                if (Pt(p) == 101 && p.size == 16 && p.head[12] == digit && (p.head[13] & 0x80)) {
                    ended = true;
                } else if (ended && Pt(p) == 0) {
                    return true;
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    for (const int digit : {7, 3, 7}) {
        b_.engine.TakeReceivedRtp(b_.channel);
        ASSERT_EQ(a_.engine.SendDtmf(a_.channel, digit, true), 0);
        EXPECT_TRUE(eventArrives(digit)) << "digit " << digit;
    }
    // In band: the second tone is heard like the first.
    a_.engine.SetTestTone(a_.channel, 440, 0.0);
    for (int round = 0; round < 2; ++round) {
        std::this_thread::sleep_for(300ms);  // the last tone has ended
        b_.engine.TakeReceivedPcm(b_.channel);
        ASSERT_EQ(a_.engine.SendDtmf(a_.channel, 5, false), 0);
        std::this_thread::sleep_for(600ms);
        const auto pcm = b_.engine.TakeReceivedPcm(b_.channel);
        ASSERT_GT(pcm.size(), 2000u);
        EXPECT_GE(ToneDb(pcm, 1336) - ToneDb(pcm, 1209), 20.0) << "round " << round;
    }
}

// A peer that sends hand-made PCMU packets: every sample of packet k carries the same code, one
// louder per packet, so the decoded audio shows which packets played and in which order.
class RawRtpSender {
public:
    int port() const { return socket_.port(); }
    static uint8_t Code(int k) { return static_cast<uint8_t>(0xFE - k); }  // louder as k grows
    void Send(int k, int toPort) {
        uint8_t p[12 + 160];
        const uint16_t seq = static_cast<uint16_t>(65500 + k);  // crosses the wrap
        const uint32_t ts = 1000u + 160u * static_cast<uint32_t>(k);
        const uint8_t header[12] = {0x80,
                                    0,
                                    static_cast<uint8_t>(seq >> 8),
                                    static_cast<uint8_t>(seq),
                                    static_cast<uint8_t>(ts >> 24),
                                    static_cast<uint8_t>(ts >> 16),
                                    static_cast<uint8_t>(ts >> 8),
                                    static_cast<uint8_t>(ts),
                                    0x12,
                                    0x34,
                                    0x56,
                                    0x78};
        std::memcpy(p, header, sizeof header);
        std::memset(p + 12, Code(k), 160);
        socket_.SendTo(toPort, p, sizeof p);
    }

private:
    testsupport::LoopbackUdpSocket socket_;
};

// The levels of the decoded audio, one per run of equal non-zero samples.
std::vector<int16_t> Levels(const std::vector<int16_t>& pcm) {
    std::vector<int16_t> levels;
    for (int16_t v : pcm) {
        if (v != 0 && (levels.empty() || levels.back() != v)) {
            levels.push_back(v);
        }
    }
    return levels;
}

TEST(SonarelReceive, ReorderedRepeatedLateAndLostPacketsPlayInSequenceOrder) {
    RawRtpSender peer;
    Endpoint b;
    const int pb = testsupport::FreeUdpPort("127.0.0.1");
    b.Open(pb, peer.port(), "PCMU", 1000);
    b.engine.SetTestTone(b.channel, 1000, 0.0);

    // 60 packets: 10 and 11 swapped, 20 lost, 30 sent twice, 40 sent after 45 (more than the
    // three packets a gap is waited for, so it comes too late to play).
    std::vector<int> order;
    for (int k = 0; k < 60; ++k) {
        if (k == 10 || k == 20 || k == 40) {
            continue;
        }
        order.push_back(k);
        if (k == 11) {
            order.push_back(10);
        } else if (k == 30) {
            order.push_back(30);
        } else if (k == 45) {
            order.push_back(40);
        }
    }
    for (int k : order) {
        peer.Send(k, pb);
        std::this_thread::sleep_for(20ms);
    }
    std::vector<int16_t> pcm;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (Levels(pcm).size() < 58 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(50ms);
        const auto more = b.engine.TakeReceivedPcm(b.channel);
        pcm.insert(pcm.end(), more.begin(), more.end());
    }
    const auto levels = Levels(pcm);
    EXPECT_EQ(levels.size(), 58u) << "all but the lost and the too-late packet play";
    for (size_t i = 1; i < levels.size(); ++i) {
        EXPECT_GT(levels[i], levels[i - 1]) << "played out of order at " << i;
    }
}

TEST(SonarelFilePlay, LoopingPlayEndsWhenStopped) {
    testsupport::TempDir dir;
    const std::string wav = dir.File("busy.wav");
    ASSERT_TRUE(audiotest::WriteToneWav(wav, 480, 0.2));
    SonarelEngine engine;
    ASSERT_EQ(engine.Init(), 0);
    engine.UseTestBackend(true);
    ASSERT_EQ(engine.PlayFile(0, wav, true, 1, 1.0f), 0);
    // A 0.2 s file that has played 0.6 s worth of samples has looped.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (engine.FilePlaySamples(0) <= 8000u * 6 / 10 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_GT(engine.FilePlaySamples(0), 8000u * 6 / 10) << "the file loops";
    EXPECT_TRUE(engine.IsFilePlaying(0));
    ASSERT_EQ(engine.StopFileOnChannel(0), 0);
    EXPECT_FALSE(engine.IsFilePlaying(0));
    const uint64_t atStop = engine.FilePlaySamples(0);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(engine.FilePlaySamples(0), atStop);
}

TEST(SonarelFilePlay, NonWaveFilesAreRefused) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteTextFile(dir.File("x.wav"), "not a wave file at all"));
    SonarelEngine engine;
    ASSERT_EQ(engine.Init(), 0);
    engine.UseTestBackend(true);
    EXPECT_EQ(engine.PlayFile(0, dir.File("x.wav"), false, 1, 1.0f), -1);
    EXPECT_EQ(engine.PlayFile(0, dir.File("missing.wav"), false, 1, 1.0f), -1);
    EXPECT_EQ(engine.PlayFile(0, "", false, 1, 1.0f), -1);
}

TEST(SonarelChannels, BadArgumentsAreRefused) {
    SonarelEngine engine;
    ASSERT_EQ(engine.Init(), 0);
    const int ch = engine.CreateChannel();
    EXPECT_EQ(engine.SetSendAddress(ch, "example.org"), -1) << "no name lookups";
    EXPECT_EQ(engine.SetSendPort(ch, 70000), -1);
    EXPECT_EQ(engine.StartSend(ch), -1) << "no codec, address or socket yet";
    EXPECT_EQ(engine.StartReceive(ch), -1);
    EXPECT_EQ(engine.SendDtmf(ch, 3, true), -1) << "not sending";
    EXPECT_EQ(engine.StartSend(ch + 100), -1);
    GipsCodecInst placeholder;
    ASSERT_EQ(engine.GetCodec(1, placeholder), 0);
    EXPECT_EQ(engine.SetSendCodec(ch, placeholder), -1) << "index 1 is no codec";
    EXPECT_EQ(engine.DeleteChannel(ch), 0);
    EXPECT_EQ(engine.DeleteChannel(ch), -1);
}

}  // namespace
