// Offers and answers as common phones and servers send them, through the real negotiation (the
// SDP bridge over the media manager, a recording voice engine below), each with the answer we
// must give: the codec chosen from anywhere in the line, hold in both forms, directions, the
// packet time, rejected streams, re-offers and the o= version.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "media/LocalAudioSetup.h"
#include "media/MediaLock.h"
#include "media/MediaManager.h"
#include "sdp/CSdpMediaBridge.h"
#include "tests/media/FakeVoiceEngine.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kLocal = 0x7F000001;
// Our fixed audio port: every accepted answer must state it on its m=audio line, and a rejected
// one states 0.
constexpr uint16_t kAudioPort = 17010;

// What an answer says about its first audio stream.
struct AudioAnswer {
    // Set only by the first m=audio line; a later m=audio line is not read.
    bool present = false;
    // Stays -1 when the SDP has no audio line, so a missing line never matches a wanted port.
    int port = -1;
    // Every format number after the transport on the m=audio line, in the order written.
    std::vector<int> formats;
    // Stays empty when the audio section has no direction attribute.
    std::string direction;  // "sendrecv", "sendonly", "recvonly", "inactive"
    // Parsed with std::stoi, so a non-numeric value after "a=ptime:" throws.
    int ptime = 0;          // 0: no a=ptime line
    // Taken only from c= lines before the audio m= line, so a media-level c= inside the audio
    // section does not overwrite it.
    std::string address;    // session c= address
    // The last o= line wins; tests read its third field as the session version.
    std::string origin;     // the o= line
};

// Walks the SDP line by line, stripping a trailing CR so CRLF and LF input read alike; each prefix
// test is rfind(prefix, 0) == 0. Example: "m=audio 17010 RTP/AVP 0 8 101" becomes "17010 RTP/AVP 0
// 8 101" after the first 8 characters, giving port 17010 and formats {0, 8, 101}.
AudioAnswer ReadAnswer(const std::string& sdp) {
    AudioAnswer a;
    std::istringstream in(sdp);
    std::string line;
    bool inAudio = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("o=", 0) == 0) {
            a.origin = line;
        } else if (line.rfind("c=IN IP4 ", 0) == 0 && !a.present) {
            a.address = line.substr(9);
        } else if (line.rfind("m=", 0) == 0) {
            // Any later m= line closes the audio section, so a video stream's ptime or direction
            // lines are not read as audio attributes.
            inAudio = !a.present && line.rfind("m=audio ", 0) == 0;
            if (inAudio) {
                a.present = true;
                std::istringstream m(line.substr(8));
                std::string proto;
                m >> a.port >> proto;
                int pt;
                while (m >> pt) {
                    a.formats.push_back(pt);
                }
            }
        } else if (inAudio && line.rfind("a=ptime:", 0) == 0) {
            a.ptime = std::stoi(line.substr(8));
        } else if (inAudio && (line == "a=sendrecv" || line == "a=sendonly" || line == "a=recvonly" ||
                               line == "a=inactive")) {
            a.direction = line.substr(2);
        }
    }
    return a;
}

std::string Offer(const std::string& address, const std::string& media) {
    return "v=0\r\no=peer 4711 1 IN IP4 " + address + "\r\ns=call\r\nc=IN IP4 " + address + "\r\nt=0 0\r\n" +
           media;
}

// The real negotiation path over a recording voice engine: LocalSetup, then MediaManager, then the
// bridge on top. Members are destroyed in reverse order, so the bridge and manager go before env_,
// setup_ and engine_, which they point at.
class OfferAnswer : public ::testing::Test {
protected:
    OfferAnswer()
        : setup_([](const StunAddress&, uint16_t) { return StunNatResult{}; }, [] { return kLocal; }) {
        // The settings must be in place before SetLocalAudioMediaDes reads the local port from
        // setup_.
        LocalSetupSettings s;
        s.AudioPort = kAudioPort;
        setup_.SetSettings(s);
        env_.engine = &engine_;
        env_.localSetup = &setup_;
        // Stands in for the network knock and reports success at once.
        env_.pinhole = [](const PinholeEndpoint&, const PinholeEndpoint&, const std::atomic<bool>&) {
            return 0;
        };
        manager_ = std::make_unique<MediaManager>(env_);
        SetLocalAudioMediaDes(*manager_, setup_);
        bridge_ = std::make_unique<CSdpMediaBridge>(*manager_);
        // Clearing last drops any calls recorded during construction, so tests see only what
        // negotiation and Start cause.
        engine_.Clear();
    }

    // Applies the negotiated state to the engine and waits for the starts, so the recorded calls
    // are complete before they are checked.
    void Start() {
        ASSERT_EQ(manager_->StartMedia(), 0);
        ASSERT_TRUE(manager_->WaitForStarts(30s));
    }

    // Exact match against a recorded engine call string such as "StartSend 7".
    bool Called(const std::string& call) {
        const auto calls = engine_.Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // Prefix match, for calls whose later arguments vary, such as "SetSendCodec 7 PCMU/0 ..." or
    // "StartSend" on any channel.
    bool CalledPrefix(const std::string& prefix) {
        const auto calls = engine_.Calls();
        return std::any_of(calls.begin(), calls.end(),
                           [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }

    FakeVoiceEngine engine_;
    LocalSetup setup_;
    MediaEnvironment env_;
    std::unique_ptr<MediaManager> manager_;
    std::unique_ptr<CSdpMediaBridge> bridge_;
};

struct OfferCase {
    const char* name;
    std::string offer;
    // A non-zero result ends the case right after ApplyRemoteSdp.
    int applyResult;
    int answerPort;   // 0: rejected; else our audio port
    int firstFormat;  // -1: not checked
    const char* direction;
    // Matched after "SetSendCodec 7 " as a prefix, e.g. "PCMU/0" for payload type 0.
    const char* sendCodec;  // "" when nothing may be sent
    bool receives;
    int ptime = 20;  // what our answer states and we send
};

class OfferTable : public OfferAnswer, public ::testing::WithParamInterface<OfferCase> {};

// Applies the offer, reads our answer from LocalSdp, then starts media and checks what the engine
// was told to send and play.
TEST_P(OfferTable, AnsweredAsExpected) {
    const OfferCase& c = GetParam();
    ASSERT_EQ(bridge_->ApplyRemoteSdp(c.offer, false, false), c.applyResult);
    if (c.applyResult != 0) {
        return;
    }
    // Asked right after a remote offer, LocalSdp returns our answer to it.
    const AudioAnswer a = ReadAnswer(bridge_->LocalSdp(ISipMedia::e_sendrecv));
    ASSERT_TRUE(a.present);
    EXPECT_EQ(a.port, c.answerPort);
    // A rejected stream is checked only for port 0 and for creating no channel once media starts.
    if (c.answerPort == 0) {
        Start();
        EXPECT_FALSE(Called("CreateChannel")) << testing::PrintToString(engine_.Calls());
        return;
    }
    EXPECT_EQ(a.address, "127.0.0.1") << "a hold is answered with our real address";
    if (c.firstFormat >= 0) {
        ASSERT_FALSE(a.formats.empty());
        EXPECT_EQ(a.formats.front(), c.firstFormat);
    }
    EXPECT_EQ(a.direction, c.direction);
    EXPECT_EQ(a.ptime, c.ptime) << "the packet time we send: the peer's when it states one";
    Start();
    if (std::string(c.sendCodec).empty()) {
        EXPECT_FALSE(CalledPrefix("StartSend")) << testing::PrintToString(engine_.Calls());
    } else {
        EXPECT_TRUE(CalledPrefix(std::string("SetSendCodec 7 ") + c.sendCodec))
            << testing::PrintToString(engine_.Calls());
        EXPECT_TRUE(Called("StartSend 7"));
        // At 8 kHz a packet holds 8 samples per ms: 20 ms gives 160 samples, 30 ms gives 240.
        EXPECT_EQ(engine_.sendPacketSamples, c.ptime * 8);
    }
    // Playout must start exactly when the case expects audio to be received: not for inactive, nor
    // when the peer only receives.
    EXPECT_EQ(Called("StartPlayout 7"), c.receives) << testing::PrintToString(engine_.Calls());
}

// telephone-event at payload type 101 with events 0-16, appended to a media block after its m=
// line.
const std::string kTe = "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-16\r\n";

INSTANTIATE_TEST_SUITE_P(
    Phones, OfferTable,
    ::testing::Values(
        OfferCase{"pcmu_fifth_after_wideband_codecs",
                  Offer("10.0.0.20",
                        "m=audio 4000 RTP/AVP 111 9 97 98 0 101\r\n"
                        "a=rtpmap:111 opus/48000/2\r\na=rtpmap:9 G722/8000\r\n"
                        "a=rtpmap:97 iLBC/8000\r\na=rtpmap:98 speex/16000\r\n" +
                            kTe + "a=sendrecv\r\n"),
                  0, kAudioPort, 0, "sendrecv", "PCMU/0", true},
        OfferCase{"pcma_sixth",
                  Offer("10.0.0.20",
                        "m=audio 4000 RTP/AVP 96 97 9 3 110 8 101\r\n"
                        "a=rtpmap:96 opus/48000/2\r\na=rtpmap:97 iLBC/8000\r\n"
                        "a=rtpmap:110 speex/8000\r\n" +
                            kTe),
                  0, kAudioPort, 8, "sendrecv", "PCMA/8", true},
        OfferCase{"peer_order_decides_g729_first",
                  Offer("10.0.0.20", "m=audio 4000 RTP/AVP 18 8 0 101\r\n" + kTe), 0, kAudioPort, 18,
                  "sendrecv", "G729/18", true},
        OfferCase{"dynamic_126_is_not_ilbc_when_its_rtpmap_says_otherwise",
                  Offer("10.0.0.20", "m=audio 4000 RTP/AVP 126 8\r\na=rtpmap:126 opus/48000/2\r\n"), 0,
                  kAudioPort, 8, "sendrecv", "PCMA/8", true},
        OfferCase{"ptime_30_asked_is_sent_and_answered",
                  Offer("10.0.0.20", "m=audio 4000 RTP/AVP 0\r\na=ptime:30\r\n"), 0, kAudioPort, 0,
                  "sendrecv", "PCMU/0", true, 30},
        OfferCase{"ptime_40_is_more_than_we_pack_so_20",
                  Offer("10.0.0.20", "m=audio 4000 RTP/AVP 0\r\na=ptime:40\r\n"), 0, kAudioPort, 0,
                  "sendrecv", "PCMU/0", true, 20},
        OfferCase{"hold_sendonly_answered_recvonly",
                  Offer("10.0.0.20", "m=audio 4000 RTP/AVP 0 101\r\n" + kTe + "a=sendonly\r\n"), 0,
                  kAudioPort, 0, "recvonly", "", true},
        OfferCase{"hold_inactive_answered_inactive",
                  Offer("10.0.0.20", "m=audio 4000 RTP/AVP 0 8\r\na=inactive\r\n"), 0, kAudioPort, 0,
                  "inactive", "", false},
        OfferCase{"recvonly_answered_sendonly",
                  Offer("10.0.0.20", "m=audio 4000 RTP/AVP 8\r\na=recvonly\r\n"), 0, kAudioPort, 8,
                  "sendonly", "PCMA/8", false},
        OfferCase{"hold_by_address_0000_answered_as_hold",
                  Offer("0.0.0.0", "m=audio 4000 RTP/AVP 0 8 101\r\n" + kTe), 0, kAudioPort, 0, "recvonly",
                  "", true},
        OfferCase{"hold_by_address_with_sendrecv_line",
                  Offer("10.0.0.20", "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 0.0.0.0\r\na=sendrecv\r\n"), 0,
                  kAudioPort, 0, "recvonly", "", true},
        OfferCase{"address_10_0_0_0_is_not_a_hold", Offer("10.0.0.0", "m=audio 4000 RTP/AVP 0\r\n"), 0,
                  kAudioPort, 0, "sendrecv", "PCMU/0", true},
        OfferCase{"no_common_codec_rejected_with_port_0",
                  Offer("10.0.0.20", "m=audio 4000 RTP/AVP 9 111\r\na=rtpmap:111 opus/48000/2\r\n"), 0, 0, -1,
                  "", "", false},
        OfferCase{"audio_and_video_video_refused",
                  Offer("10.0.0.20",
                        "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96\r\n"
                        "a=rtpmap:96 H264/90000\r\n"),
                  0, kAudioPort, 0, "sendrecv", "PCMU/0", true},
        OfferCase{"not_sdp_refused", "hello", -1, 0, -1, "", "", false}),
    [](const auto& p) { return std::string(p.param.name); });

// The answer's direction pairs with the offer's and never exceeds what we want: while we hold
// the peer (we asked sendonly), its sendrecv re-offer is answered sendonly.
TEST_F(OfferAnswer, AnswerDirectionIsWhatBothSidesAllow) {
    // After a plain offer, asking for sendonly gives sendonly even though the peer offered
    // sendrecv.
    ASSERT_EQ(bridge_->ApplyRemoteSdp(Offer("10.0.0.20", "m=audio 4000 RTP/AVP 0\r\n"), false, false), 0);
    EXPECT_EQ(ReadAnswer(bridge_->LocalSdp(ISipMedia::e_sendonly)).direction, "sendonly");
    // An offer of ours is what we ask for, not what was negotiated before.
    EXPECT_EQ(ReadAnswer(bridge_->LocalSdp(ISipMedia::e_sendrecv)).direction, "sendrecv");
    // Asking sendonly again after a sendrecv request shows each call uses its own requested
    // direction.
    EXPECT_EQ(ReadAnswer(bridge_->LocalSdp(ISipMedia::e_sendonly)).direction, "sendonly");
}

// A call held the old way and resumed: the stream is never rejected, our sending stops while the
// peer is on hold and starts again to the new address; the o= version rises with each change
// of our description and stays for a repeated one.
TEST_F(OfferAnswer, HoldByAddressAndResumeKeepTheCall) {
    const std::string talk = Offer("10.0.0.20", "m=audio 4000 RTP/AVP 0 101\r\n" + kTe);
    // First talk, then hold by address, then resume at a new address and port, each answered and
    // started in turn.
    ASSERT_EQ(bridge_->ApplyRemoteSdp(talk, false, false), 0);
    const AudioAnswer first = ReadAnswer(bridge_->LocalSdp(ISipMedia::e_sendrecv));
    Start();
    EXPECT_TRUE(Called("SetSendAddress 7 10.0.0.20"));
    EXPECT_TRUE(Called("StartSend 7"));

    // Clearing between steps makes every later check see only the calls caused by the latest
    // re-offer.
    engine_.Clear();
    ASSERT_EQ(bridge_->ApplyRemoteSdp(Offer("0.0.0.0", "m=audio 4000 RTP/AVP 0 101\r\n" + kTe), false, false),
              0);
    const AudioAnswer held = ReadAnswer(bridge_->LocalSdp(ISipMedia::e_sendrecv));
    EXPECT_EQ(held.port, kAudioPort);
    EXPECT_EQ(held.direction, "recvonly");
    Start();
    // While held, sending stops and does not start again, but playout still runs.
    EXPECT_TRUE(Called("StopSend 7"));
    EXPECT_FALSE(CalledPrefix("StartSend")) << testing::PrintToString(engine_.Calls());
    EXPECT_TRUE(CalledPrefix("StartPlayout")) << "music on hold still plays";

    engine_.Clear();
    ASSERT_EQ(
        bridge_->ApplyRemoteSdp(Offer("10.0.0.21", "m=audio 4002 RTP/AVP 0 101\r\n" + kTe), false, false), 0);
    const AudioAnswer resumed = ReadAnswer(bridge_->LocalSdp(ISipMedia::e_sendrecv));
    EXPECT_EQ(resumed.direction, "sendrecv");
    Start();
    EXPECT_TRUE(CalledPrefix("SetSendAddress")) << testing::PrintToString(engine_.Calls());
    // Resuming may bring up a different channel, so channel 8 or 9 is accepted, but the address
    // must be the new one.
    EXPECT_TRUE(Called("SetSendAddress 8 10.0.0.21") || Called("SetSendAddress 9 10.0.0.21"))
        << testing::PrintToString(engine_.Calls());
    EXPECT_TRUE(CalledPrefix("StartSend"));

    // A session refresh with the same offer: the same answer, the same version.
    ASSERT_EQ(
        bridge_->ApplyRemoteSdp(Offer("10.0.0.21", "m=audio 4002 RTP/AVP 0 101\r\n" + kTe), false, false), 0);
    const AudioAnswer refreshed = ReadAnswer(bridge_->LocalSdp(ISipMedia::e_sendrecv));

    // Reads the version from an origin such as "o=peer 4711 1 IN IP4 ..." after dropping "o=":
    // user, session id, then version 1. An empty origin leaves it at 0.
    auto version = [](const AudioAnswer& a) {
        std::istringstream o(a.origin.substr(2));
        std::string user, id;
        unsigned long long v = 0;
        o >> user >> id >> v;
        return v;
    };
    // Each changed answer raises the version; the identical refresh keeps it.
    EXPECT_LT(version(first), version(held));
    EXPECT_LT(version(held), version(resumed));
    EXPECT_EQ(version(resumed), version(refreshed));
}

// The answer lists the formats both sides have in the offer's order, telephone-event where the
// offer put it; the same offer again (a session refresh) gets the same answer, o= version too.
TEST_F(OfferAnswer, AnswerKeepsTheOffersOrderAndARefreshChangesNothing) {
    struct Case {
        const char* media;
        std::vector<int> formats;
    };
    // In the second case 9 is dropped as not ours, and 8, the codec we send, moves ahead of 101,
    // which keeps its place before 18 and 0.
    const Case cases[] = {
        {"m=audio 4000 RTP/AVP 0 8 101\r\n", {0, 8, 101}},
        {"m=audio 4000 RTP/AVP 101 8 9 18 0\r\n", {8, 101, 18, 0}},  // the codec we send leads
        {"m=audio 4000 RTP/AVP 8 101 0\r\n", {8, 101, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.media);
        const std::string offer = Offer("10.0.0.20", std::string(c.media) + kTe);
        ASSERT_EQ(bridge_->ApplyRemoteSdp(offer, false, false), 0);
        const std::string first = bridge_->LocalSdp(ISipMedia::e_sendrecv);
        EXPECT_EQ(ReadAnswer(first).formats, c.formats) << first;
        // Media is started between the two applies so a running channel cannot change the
        // refresh's answer, which must match byte for byte.
        Start();
        ASSERT_EQ(bridge_->ApplyRemoteSdp(offer, false, false), 0);
        EXPECT_EQ(bridge_->LocalSdp(ISipMedia::e_sendrecv), first);
    }
}

// While we hold the peer our microphone does not go to it, and it does again once we resume.
TEST_F(OfferAnswer, OurHoldStopsSendingAndResumeStartsIt) {
    const std::string talk = Offer("10.0.0.30", "m=audio 5000 RTP/AVP 0\r\n");
    (void)bridge_->LocalSdp(ISipMedia::e_sendrecv);
    ASSERT_EQ(bridge_->ApplyRemoteSdp(talk, true, true), 0);
    Start();
    ASSERT_TRUE(Called("StartSend 7"));

    engine_.Clear();
    // We ask for sendonly; the peer answers recvonly, so the applied state must stop our sending.
    EXPECT_EQ(ReadAnswer(bridge_->LocalSdp(ISipMedia::e_sendonly)).direction, "sendonly");
    ASSERT_EQ(
        bridge_->ApplyRemoteSdp(Offer("10.0.0.30", "m=audio 5000 RTP/AVP 0\r\na=recvonly\r\n"), true, true),
        0);
    Start();
    EXPECT_TRUE(Called("StopSend 7")) << testing::PrintToString(engine_.Calls());
    EXPECT_FALSE(CalledPrefix("StartSend")) << testing::PrintToString(engine_.Calls());

    engine_.Clear();
    // Asking sendrecv again and reapplying the original talk answer must start sending anew.
    EXPECT_EQ(ReadAnswer(bridge_->LocalSdp(ISipMedia::e_sendrecv)).direction, "sendrecv");
    ASSERT_EQ(bridge_->ApplyRemoteSdp(talk, true, true), 0);
    Start();
    EXPECT_TRUE(CalledPrefix("StartSend")) << testing::PrintToString(engine_.Calls());
}

// Answers to our offer, as servers and phones send them.
struct AnswerCase {
    const char* name;
    std::string answer;
    int applyResult;
    const char* sendCodec;  // "" when nothing may be sent
    // Checked as sendPacketMs * 8 samples, e.g. 30 ms gives 240.
    int sendPacketMs = 20;
};

class AnswerTable : public OfferAnswer, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTable, AppliedAsExpected) {
    // Our first offer lists 18, 0, 8 and 101 in that order with no a=ptime line; each answer below
    // is applied against it.
    const AudioAnswer offer = ReadAnswer(bridge_->LocalSdp(ISipMedia::e_sendrecv));
    ASSERT_EQ(offer.formats, (std::vector<int>{18, 0, 8, 101}));
    EXPECT_EQ(offer.ptime, 0) << "our first offer keeps its fixed form";
    // A failed apply still starts media, and nothing may then be sent.
    EXPECT_EQ(bridge_->ApplyRemoteSdp(GetParam().answer, true, true), GetParam().applyResult);
    Start();
    if (std::string(GetParam().sendCodec).empty()) {
        EXPECT_FALSE(CalledPrefix("StartSend")) << testing::PrintToString(engine_.Calls());
    } else {
        EXPECT_TRUE(CalledPrefix(std::string("SetSendCodec 7 ") + GetParam().sendCodec))
            << testing::PrintToString(engine_.Calls());
        EXPECT_EQ(engine_.sendPacketSamples, GetParam().sendPacketMs * 8);
    }
}

// A telephone-event at dynamic type 96 still leaves PCMU sent; a recvonly answer still has us
// send; an answer whose only stream has port 0 fails with -1.
INSTANTIATE_TEST_SUITE_P(
    Servers, AnswerTable,
    ::testing::Values(
        AnswerCase{"pcma_only", Offer("10.0.0.30", "m=audio 5000 RTP/AVP 8 101\r\n" + kTe), 0, "PCMA/8"},
        AnswerCase{"dynamic_telephone_event",
                   Offer("10.0.0.30", "m=audio 5000 RTP/AVP 0 96\r\na=rtpmap:96 telephone-event/8000\r\n"), 0,
                   "PCMU/0"},
        AnswerCase{"every_stream_rejected", Offer("10.0.0.30", "m=audio 0 RTP/AVP 0\r\n"), -1, ""},
        AnswerCase{"ptime_30_answered_is_sent",
                   Offer("10.0.0.30", "m=audio 5000 RTP/AVP 0 101\r\na=ptime:30\r\n" + kTe), 0, "PCMU/0", 30},
        AnswerCase{"g729_with_ptime_30", Offer("10.0.0.30", "m=audio 5000 RTP/AVP 18\r\na=ptime:30\r\n"), 0,
                   "G729/18", 30},
        AnswerCase{"held_answer_recvonly", Offer("10.0.0.30", "m=audio 5000 RTP/AVP 0\r\na=recvonly\r\n"), 0,
                   "PCMU/0"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
