// The media manager against a recording voice engine: codec choice, directions, telephone-event,
// the engine call order, restarts, rejected streams, the pinhole off the lock, the local offer.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "media/LocalAudioSetup.h"
#include "media/MediaLock.h"
#include "media/MediaManager.h"
#include "tests/media/FakeVoiceEngine.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kLocal = 0x7F000001;
constexpr uint32_t kPeer = 0x7F000002;
constexpr uint16_t kAudioPort = 17010;

// Builds a peer audio description: each codec mask becomes one entry carrying its voice-engine
// payload type, and a telephone-event entry is added only when tePayload is zero or more. A port
// of 0 is how later tests express a rejected stream.
CMediaDes Remote(int direction, std::vector<int> masks, uint16_t port = 20000, int tePayload = -1) {
    CMediaDes d;
    d.kind = e_media_audio;
    d.direction = direction;
    d.address = htonl(kPeer);
    d.port = port;
    for (int m : masks) {
        d.audioCodecs.push_back(AudioCodecEntry{m, 20, static_cast<uint8_t>(VoiceEnginePayloadType(m))});
    }
    if (tePayload >= 0) {
        d.audioCodecs.push_back(
            AudioCodecEntry{e_codec_telephone_event, 20, static_cast<uint8_t>(tePayload)});
    }
    return d;
}

class Negotiation : public ::testing::Test {
protected:
    // Every fixture stubs STUN with an empty result and reports kLocal as the local address, so
    // offered and receive addresses are predictable.
    Negotiation()
        : setup_([](const StunAddress&, uint16_t) { return StunNatResult{}; }, [] { return kLocal; }) {
        LocalSetupSettings s;
        s.AudioPort = kAudioPort;
        setup_.SetSettings(s);
        env_.engine = &engine_;
        env_.localSetup = &setup_;
        // Records each endpoint pair and reports success at once; the cancel flag is ignored
        // because these tests never stop a running pinhole.
        env_.pinhole = [this](const PinholeEndpoint& l, const PinholeEndpoint& r, const std::atomic<bool>&) {
            pinholes_.push_back({l, r});
            return 0;
        };
        manager_ = std::make_unique<MediaManager>(env_);
        SetLocalAudioMediaDes(*manager_, setup_);
        // Cleared after the local description is set, so each test's expected call list holds only
        // what the test itself triggers.
        engine_.Clear();
    }

    // StartMedia can return before the streams are up (the pinhole tests show the start runs on
    // another thread), so WaitForStarts must return before any recorded engine call is checked.
    void Start() {
        ASSERT_EQ(manager_->StartMedia(), 0);
        ASSERT_TRUE(manager_->WaitForStarts(30s));
    }

    // Applies one remote description as an answer to our offer and starts media.
    void Answer(const CMediaDes& remote) {
        std::vector<CMediaDes> offer;
        // The local offer is fetched first, so the remote description that follows is taken as the
        // answer to it.
        manager_->GetLocalDescriptions(offer);
        ASSERT_EQ(manager_->SetRemoteDescriptions({remote}, true), 0);
        Start();
    }

    // Matches whole strings, so channel numbers, ports and payload types in the argument must be
    // exact.
    bool Called(const std::string& call) {
        const auto calls = engine_.Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    FakeVoiceEngine engine_;
    LocalSetup setup_;
    MediaEnvironment env_;
    std::vector<std::pair<PinholeEndpoint, PinholeEndpoint>> pinholes_;
    std::unique_ptr<MediaManager> manager_;
};

// The template lists the engine's codecs in the engine's order and then telephone-event at payload
// type 101.
TEST_F(Negotiation, OfferTemplateListsEngineCodecsAndTelephoneEvent) {
    const CMediaDes t = manager_->BasicAudioTemplate();
    ASSERT_EQ(t.audioCodecs.size(), 4u);
    EXPECT_EQ(t.audioCodecs[0].mask, e_codec_g729);
    EXPECT_EQ(t.audioCodecs[1].mask, e_codec_pcmu);
    EXPECT_EQ(t.audioCodecs[2].mask, e_codec_pcma);
    EXPECT_EQ(t.audioCodecs[3], (AudioCodecEntry{e_codec_telephone_event, 20, 101}));
    EXPECT_EQ(t.direction, e_dir_sendrecv);
    EXPECT_EQ(ntohl(t.address), kLocal);
    EXPECT_EQ(t.port, kAudioPort);
    // Calling EnsureTelephoneEvent when the entry is already there must leave the list at four
    // entries.
    manager_->EnsureTelephoneEvent();
    EXPECT_EQ(manager_->BasicAudioTemplate().audioCodecs.size(), 4u) << "telephone-event is not added twice";
}

// The peer lists PCMA before PCMU with telephone-event at 96. The receive side is built and
// playing before the send side is touched, and PCMA is chosen because it is the peer's first codec
// that the template also has.
TEST_F(Negotiation, EngineCallOrderForASendRecvAnswer) {
    Answer(Remote(e_dir_sendrecv, {e_codec_pcma, e_codec_pcmu}, 20000, 96));
    const std::vector<std::string> expected = {
        // StartRX: channel set-up, telephone-event receive type, receive, playout
        "CreateChannel", "SetSoundDevices -1 -1", "SetSendPort 7 20000", "SetSendAddress 7 127.0.0.2",
        "SetLocalReceiver 7 127.0.0.1:17010", "SetReceivePayloadType 7 audio/telephone-event/96",
        "StartReceive 7", "StartPlayout 7",
        // StartTX on the running channel
        "StopPlayout 7", "SetSoundDevices -1 -1", "StartPlayout 7", "SetSendCodec 7 PCMA/8",
        "SetDtmfPayloadType 7 96", "StartSend 7"};
    EXPECT_EQ(engine_.Calls(), expected);
    // A sendrecv stream never calls the pinhole hook.
    EXPECT_TRUE(pinholes_.empty()) << "we send: our RTP opens the mapping, nothing waits for the peer";
}

// expectedSend has the form name/payload type, as the fake engine records it.
struct CodecCase {
    const char* name;
    std::vector<int> remote;
    std::string expectedSend;  // empty: nothing is sent
};

class CodecChoice : public Negotiation, public ::testing::WithParamInterface<CodecCase> {};

// Only the first SetSendCodec call is compared; when no codec is shared, there must be no such
// call and the stream must not start sending.
TEST_P(CodecChoice, FirstRemoteCodecTheTemplateHas) {
    Answer(Remote(e_dir_sendrecv, GetParam().remote));
    const auto calls = engine_.Calls();
    auto send = std::find_if(calls.begin(), calls.end(),
                             [](const std::string& c) { return c.rfind("SetSendCodec", 0) == 0; });
    if (GetParam().expectedSend.empty()) {
        EXPECT_EQ(send, calls.end());
        EXPECT_FALSE(Called("StartSend 7"));
    } else {
        ASSERT_NE(send, calls.end());
        EXPECT_EQ(*send, "SetSendCodec 7 " + GetParam().expectedSend);
    }
}

// iLBC is not in the template, so the choice passes over it to PCMA; G.723 alone shares nothing,
// so nothing is sent.
INSTANTIATE_TEST_SUITE_P(
    Table, CodecChoice,
    ::testing::Values(CodecCase{"pcma_before_pcmu", {e_codec_pcma, e_codec_pcmu}, "PCMA/8"},
                      CodecCase{"pcmu_before_pcma", {e_codec_pcmu, e_codec_pcma}, "PCMU/0"},
                      CodecCase{"g729", {e_codec_g729, e_codec_pcmu}, "G729/18"},
                      CodecCase{"unknown_first", {e_codec_ilbc, e_codec_pcma}, "PCMA/8"},
                      CodecCase{"no_common_codec", {e_codec_g723}, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// remote is the direction the peer states; receives and sends describe our side, so a peer
// sendonly means we only receive.
struct DirectionCase {
    const char* name;
    int remote;
    bool receives;
    bool sends;
    bool knocks;  // a pinhole toward the peer first: only a stream that listens without sending
};

class Directions : public Negotiation, public ::testing::WithParamInterface<DirectionCase> {};

// When a pinhole is expected, it runs from our address and audio port toward the peer's address
// and port 20000.
TEST_P(Directions, OnlyTheAllowedSidesStart) {
    Answer(Remote(GetParam().remote, {e_codec_pcmu}));
    EXPECT_EQ(Called("StartPlayout 7"), GetParam().receives);
    EXPECT_EQ(Called("StartSend 7"), GetParam().sends);
    ASSERT_EQ(pinholes_.size(), GetParam().knocks ? 1u : 0u);
    if (GetParam().knocks) {
        EXPECT_EQ(pinholes_[0].first.ip, kLocal);
        EXPECT_EQ(pinholes_[0].first.port, kAudioPort);
        EXPECT_EQ(pinholes_[0].second.ip, kPeer);
        EXPECT_EQ(pinholes_[0].second.port, 20000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Directions,
    ::testing::Values(DirectionCase{"sendrecv", e_dir_sendrecv, true, true, false},
                      DirectionCase{"remote_sendonly_we_only_receive", e_dir_sendonly, true, false, true},
                      DirectionCase{"remote_recvonly_we_only_send", e_dir_recvonly, false, true, false},
                      DirectionCase{"inactive", e_dir_inactive, false, false, false}),
    [](const auto& p) { return std::string(p.param.name); });

// The answer mirrors the peer: a peer that only sends gets a local recvonly.
TEST_F(Negotiation, RemoteSendonlyGivesLocalRecvonly) {
    ASSERT_EQ(manager_->SetRemoteDescriptions({Remote(e_dir_sendonly, {e_codec_pcmu})}, true), 0);
    // basicAudio is read with g_mediaLock held.
    MediaLockGuard hold(g_mediaLock);
    EXPECT_EQ(manager_->basicAudio().localDes().direction, e_dir_recvonly);
}

// Port 0 in the peer's answer rejects the stream, so no channel is created and no pinhole is
// opened.
TEST_F(Negotiation, RejectedStreamGetsNoMediaAndNoSubstitutePort) {
    Answer(Remote(e_dir_sendrecv, {e_codec_pcmu}, 0));
    EXPECT_EQ(engine_.channels(), 0);
    EXPECT_FALSE(Called("CreateChannel"));
    EXPECT_TRUE(pinholes_.empty());
    // No recorded call may carry "17000"; a rejected stream must not be given some other port.
    for (const auto& c : engine_.Calls()) {
        EXPECT_EQ(c.find("17000"), std::string::npos) << c;
    }
}

// Applying the same description again, as a re-offer, must produce no engine calls at all.
TEST_F(Negotiation, SecondIdenticalSdpDoesNotRestart) {
    const CMediaDes remote = Remote(e_dir_sendrecv, {e_codec_pcmu});
    Answer(remote);
    engine_.Clear();
    ASSERT_EQ(manager_->SetRemoteDescriptions({remote}, false), 0);
    Start();
    EXPECT_TRUE(engine_.Calls().empty());
    // A new port does restart it.
    ASSERT_EQ(manager_->SetRemoteDescriptions({Remote(e_dir_sendrecv, {e_codec_pcmu}, 20002)}, false), 0);
    Start();
    // After the port change the stream comes up on channel 8, while channels() stays at 1.
    EXPECT_TRUE(Called("SetSendPort 8 20002"));
    EXPECT_EQ(engine_.channels(), 1);
}

// A peer that moves to sendonly is on hold: sending stops on the old channel 7, and the new
// channel 8 only plays out.
TEST_F(Negotiation, HoldFromThePeerStopsOurSending) {
    Answer(Remote(e_dir_sendrecv, {e_codec_pcmu}));
    engine_.Clear();
    ASSERT_EQ(manager_->SetRemoteDescriptions({Remote(e_dir_sendonly, {e_codec_pcmu})}, false), 0);
    Start();
    EXPECT_TRUE(Called("StopSend 7"));
    EXPECT_FALSE(Called("StartSend 8"));
    EXPECT_TRUE(Called("StartPlayout 8"));
}

// With telephone-event negotiated, digit 11 goes out as an RFC 4733 event; without it, digits are
// sent inband and no DTMF payload type is set on the new channel.
TEST_F(Negotiation, DtmfFollowsTelephoneEventNegotiation) {
    Answer(Remote(e_dir_sendrecv, {e_codec_pcmu}, 20000, 101));
    EXPECT_EQ(manager_->SendDtmf(11), 0);
    EXPECT_TRUE(Called("SendDtmf 7 11 rfc4733"));
    manager_->StopAllMedia();
    engine_.Clear();
    Answer(Remote(e_dir_sendrecv, {e_codec_pcmu}));
    EXPECT_EQ(manager_->SendDtmf(5), 0);
    EXPECT_TRUE(Called("SendDtmf 8 5 inband"));
    EXPECT_FALSE(Called("SetDtmfPayloadType 8 101"));
}

// A re-offer that only adds telephone-event, or moves it to another payload type, must reach
// the running channel: events sent with a payload type the peer did not give are not digits.
TEST_F(Negotiation, TelephoneEventChangeReachesTheRunningChannel) {
    // The first answer has no telephone-event, so adding it in the re-offer is a real change to
    // the stream.
    Answer(Remote(e_dir_sendrecv, {e_codec_pcmu}));
    engine_.Clear();
    ASSERT_EQ(manager_->SetRemoteDescriptions({Remote(e_dir_sendrecv, {e_codec_pcmu}, 20000, 96)}, false), 0);
    Start();
    EXPECT_TRUE(Called("SetDtmfPayloadType 8 96")) << testing::PrintToString(engine_.Calls());
    EXPECT_EQ(manager_->SendDtmf(3), 0);
    EXPECT_TRUE(Called("SendDtmf 8 3 rfc4733"));
    engine_.Clear();
    ASSERT_EQ(manager_->SetRemoteDescriptions({Remote(e_dir_sendrecv, {e_codec_pcmu}, 20000, 97)}, false), 0);
    Start();
    // Moving telephone-event from 96 to 97 brings the stream up on channel 9, with the new type
    // set both for sending and for receiving.
    EXPECT_TRUE(Called("SetDtmfPayloadType 9 97")) << testing::PrintToString(engine_.Calls());
    EXPECT_TRUE(Called("SetReceivePayloadType 9 audio/telephone-event/97"));
    // The same description again changes nothing.
    engine_.Clear();
    ASSERT_EQ(manager_->SetRemoteDescriptions({Remote(e_dir_sendrecv, {e_codec_pcmu}, 20000, 97)}, false), 0);
    Start();
    EXPECT_TRUE(engine_.Calls().empty());
}

// A second StopAllMedia must be a no-op, and with no channel left SendDtmf fails with -1.
TEST_F(Negotiation, StopAllMediaTwiceIsHarmlessAndFreesTheChannel) {
    Answer(Remote(e_dir_sendrecv, {e_codec_pcmu}));
    EXPECT_EQ(engine_.channels(), 1);
    manager_->StopAllMedia();
    manager_->StopAllMedia();
    EXPECT_EQ(engine_.channels(), 0);
    EXPECT_EQ(manager_->SendDtmf(1), -1);
    // The same call again after the stop starts media again.
    engine_.Clear();
    Answer(Remote(e_dir_sendrecv, {e_codec_pcmu}));
    EXPECT_TRUE(Called("StartSend 8"));
}

// A file plays on channel 0 in loop mode, without any call set up. An empty path is refused with
// -1.
TEST_F(Negotiation, StopPlayFileStopsTheEngine) {
    EXPECT_EQ(manager_->PlayFile("res/busy.wav", true), 0);
    EXPECT_EQ(manager_->StopPlayFile(), 0);
    const std::vector<std::string> expected = {"PlayFile 0 res/busy.wav loop", "StopFileOnChannel 0"};
    EXPECT_EQ(engine_.Calls(), expected);
    EXPECT_EQ(manager_->PlayFile("", false), -1);
}

// privateIp is a host-order value; expected is the address SetSendAddress must receive.
struct AltCase {
    const char* name;
    bool sameAddress;
    uint32_t privateIp;
    std::string expected;
};

class AltAddress : public Negotiation, public ::testing::WithParamInterface<AltCase> {};

// The peer's private address replaces its public one only when sameAddress is set and the private
// address lies in a private range. A loopback or public private address, or a peer behind a
// different NAT, keeps 127.0.0.2.
TEST_P(AltAddress, PrivateAddressOnlyWhenPrivate) {
    CMediaDes r = Remote(e_dir_sendrecv, {e_codec_pcmu});
    r.sameAddress = GetParam().sameAddress;
    r.privateAddress = GetParam().privateIp;
    r.privatePort = 30000;
    Answer(r);
    EXPECT_TRUE(Called("SetSendAddress 7 " + GetParam().expected)) << testing::PrintToString(engine_.Calls());
}

INSTANTIATE_TEST_SUITE_P(Table, AltAddress,
                         ::testing::Values(AltCase{"same_nat_private", true, 0xC0A80105, "192.168.1.5"},
                                           AltCase{"same_nat_loopback", true, 0x7F000009, "127.0.0.2"},
                                           AltCase{"same_nat_public", true, 0x08080808, "127.0.0.2"},
                                           AltCase{"other_nat", false, 0xC0A80105, "127.0.0.2"}),
                         [](const auto& p) { return std::string(p.param.name); });

// The video stream has no matching template and becomes a temporary stream; the application stream
// keeps its own kind.
TEST_F(Negotiation, StreamAssignmentAcrossKinds) {
    CMediaDes video;
    video.kind = e_media_video;
    video.direction = e_dir_sendrecv;
    video.address = htonl(kPeer);
    video.port = 20010;
    video.videoFormats.push_back(VideoCodecEntry{});
    CMediaDes app;
    app.kind = e_media_application;
    app.port = 20020;
    ASSERT_EQ(manager_->SetRemoteDescriptions({Remote(e_dir_sendrecv, {e_codec_pcmu}), video, app}, false),
              0);
    {
        MediaLockGuard hold(g_mediaLock);
        const auto& active = manager_->activeStreams();
        ASSERT_EQ(active.size(), 3u);
        EXPECT_EQ(active[0]->kind(), e_stream_audio);
        // Stream order follows the order of the remote descriptions.
        EXPECT_EQ(active[1]->kind(), e_stream_temp) << "no video template: a temporary stream";
        EXPECT_EQ(active[2]->kind(), e_stream_app);
    }
    std::vector<CMediaDes> local;
    manager_->GetLocalDescriptions(local);
    ASSERT_EQ(local.size(), 3u);
    // Only the temporary stream is answered with port 0.
    EXPECT_EQ(local[1].port, 0) << "the temporary stream answers with port 0";
    // A new offer with audio alone replaces the temporary stream's place; the rest is stopped.
    ASSERT_EQ(manager_->SetRemoteDescriptions({Remote(e_dir_sendrecv, {e_codec_pcmu})}, false), 0);
    Start();
    MediaLockGuard hold(g_mediaLock);
    EXPECT_EQ(manager_->activeStreams().size(), 1u);
}

// A second audio description in the same offer fails the whole call with -1.
TEST_F(Negotiation, SecondAudioStreamIsRefused) {
    EXPECT_EQ(
        manager_->SetRemoteDescriptions(
            {Remote(e_dir_sendrecv, {e_codec_pcmu}), Remote(e_dir_sendrecv, {e_codec_pcmu}, 20002)}, false),
        -1);
}

// A stream we refuse is answered with port 0: the peer sends nothing to it, and we open no
// channel for it either (no bound port, no playout device).
struct RefusalCase {
    const char* name;
    int templateDirection;
    CMediaDes remote;
};

class Refusal : public Negotiation, public ::testing::WithParamInterface<RefusalCase> {};

// The refusal case sets the template's direction before the running call is answered.
TEST_P(Refusal, StartsNoMediaAndAnswersPortZero) {
    CMediaDes t = manager_->BasicAudioTemplate();
    t.direction = GetParam().templateDirection;
    manager_->SetLocalMediaDes(t);
    // A running call first: the refusal must also stop its media.
    Answer(Remote(e_dir_sendrecv, {e_codec_pcmu}));
    ASSERT_EQ(engine_.channels(), 1);
    engine_.Clear();
    // After Clear, this re-offer must not create a channel, and it must stop the channel that is
    // running.
    ASSERT_EQ(manager_->SetRemoteDescriptions({GetParam().remote}, false), 0);
    std::vector<CMediaDes> answer;
    manager_->GetLocalDescriptions(answer);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].port, 0);
    Start();
    EXPECT_EQ(engine_.channels(), 0);
    EXPECT_FALSE(Called("CreateChannel")) << testing::PrintToString(engine_.Calls());
}

// A send-only template facing a send-only peer leaves nothing to flow in either direction, so it
// is refused like a stream with no common codec.
INSTANTIATE_TEST_SUITE_P(Table, Refusal,
                         ::testing::Values(RefusalCase{"no_common_codec", e_dir_sendrecv,
                                                       Remote(e_dir_sendrecv, {e_codec_g723})},
                                           RefusalCase{"peer_sends_to_a_send_only_side", e_dir_sendonly,
                                                       Remote(e_dir_sendonly, {e_codec_pcmu})}),
                         [](const auto& p) { return std::string(p.param.name); });

// A stream that only listens (the peer sends, we do not) knocks first; one that sends does not.
TEST(MediaPinhole, RunsOffTheLockAndDoesNotBlockTheCaller) {
    FakeVoiceEngine engine;
    LocalSetup setup([](const StunAddress&, uint16_t) { return StunNatResult{}; }, [] { return kLocal; });
    LocalSetupSettings s;
    s.AudioPort = kAudioPort;
    setup.SetSettings(s);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The worker may enter the pinhole before StartMedia has let go of the lock on the calling
    // thread: the probe waits for the caller to be back (StartMedia returned), so that the only
    // thread that could still hold the lock is the one running the pinhole.
    std::promise<void> callerBack;
    std::shared_future<void> callerReturned = callerBack.get_future().share();
    std::promise<bool> lockFree;
    MediaEnvironment env;
    env.engine = &engine;
    env.localSetup = &setup;
    env.pinhole = [&](const PinholeEndpoint&, const PinholeEndpoint&, const std::atomic<bool>&) {
        // Bounded: a StartMedia that waited for the pinhole would otherwise never return.
        callerReturned.wait_for(30s);
        // The lock is tried from a new thread, so the result shows whether any other thread, the
        // one running this pinhole included, holds g_mediaLock.
        lockFree.set_value(std::async(std::launch::async, [] {
                               const bool got = g_mediaLock.try_lock();
                               if (got) {
                                   g_mediaLock.unlock();
                               }
                               return got;
                           }).get());
        released.wait();
        return 0;
    };
    MediaManager manager(env);
    SetLocalAudioMediaDes(manager, setup);
    std::vector<CMediaDes> offer;
    manager.GetLocalDescriptions(offer);
    ASSERT_EQ(manager.SetRemoteDescriptions({Remote(e_dir_sendonly, {e_codec_pcmu})}, true), 0);
    ASSERT_EQ(manager.StartMedia(), 0) << "returns while the pinhole still runs";
    callerBack.set_value();
    EXPECT_TRUE(lockFree.get_future().get()) << "the media lock is free during the pinhole";
    // The channel is created only after the pinhole returns, so none exists while it is held.
    EXPECT_EQ(engine.channels(), 0);
    release.set_value();
    ASSERT_TRUE(manager.WaitForStarts(30s));
    EXPECT_EQ(engine.channels(), 1);
}

// StopAllMedia, called while the pinhole runs, must set the cancel flag, end the pinhole early and
// prevent the channel from being created afterwards.
TEST(MediaPinhole, StopDuringThePinholeCancelsTheStart) {
    FakeVoiceEngine engine;
    LocalSetup setup([](const StunAddress&, uint16_t) { return StunNatResult{}; }, [] { return kLocal; });
    LocalSetupSettings s;
    s.AudioPort = kAudioPort;
    setup.SetSettings(s);
    std::promise<void> entered;
    MediaEnvironment env;
    env.engine = &engine;
    env.localSetup = &setup;
    env.pinhole = [&](const PinholeEndpoint&, const PinholeEndpoint&, const std::atomic<bool>& cancel) {
        entered.set_value();
        // Polls the cancel flag every 10ms and gives up after 500 rounds, about five seconds, so a
        // missing cancel cannot hang the test.
        for (int i = 0; i < 500 && !cancel.load(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    };
    MediaManager manager(env);
    SetLocalAudioMediaDes(manager, setup);
    std::vector<CMediaDes> offer;
    manager.GetLocalDescriptions(offer);
    ASSERT_EQ(manager.SetRemoteDescriptions({Remote(e_dir_sendonly, {e_codec_pcmu})}, true), 0);
    ASSERT_EQ(manager.StartMedia(), 0);
    entered.get_future().wait();
    manager.StopAllMedia();
    ASSERT_TRUE(manager.WaitForStarts(30s)) << "the pinhole ends when cancelled";
    EXPECT_EQ(engine.channels(), 0) << "a stopped stream is not started afterwards";
}

// An expectedPort of 0 means the configured audio port is expected.
struct OfferCase {
    const char* name;
    bool stunOption;
    bool sipMapped;
    uint32_t expectedIp;
    uint16_t expectedPort;
};

class LocalOffer : public ::testing::TestWithParam<OfferCase> {};

TEST_P(LocalOffer, AddressAndPortFollowStunOption) {
    const OfferCase& c = GetParam();
    FakeVoiceEngine engine;
    int calls = 0;
    // The first probe fails unless sipMapped is set; every probe after it reports a full-cone
    // mapping.
    LocalSetup setup(
        [&](const StunAddress&, uint16_t) {
            StunNatResult r;
            const bool ok = ++calls > 1 || c.sipMapped;  // the first probe is the SIP test
            r.type = ok ? kStunTypeFullCone : kStunTypeBlocked;
            r.mapped = ok ? StunAddress{0xC6336407, 41000} : StunAddress{};
            return r;
        },
        [] { return kLocal; });
    LocalSetupSettings s;
    s.StunServer = "192.0.2.1";
    s.StunOption = c.stunOption;
    setup.SetSettings(s);
    MediaEnvironment env;
    env.engine = &engine;
    env.localSetup = &setup;
    MediaManager manager(env);
    // The SIP probe has to run first, because the probe counter treats the first call as the SIP
    // test.
    setup.InitialSipStun();
    ASSERT_TRUE(InitialAudioPort(manager, setup));
    const CMediaDes t = manager.BasicAudioTemplate();
    EXPECT_EQ(ntohl(t.address), c.expectedIp);
    // Without a mapping, the template keeps the port from the settings.
    EXPECT_EQ(t.port, c.expectedPort ? c.expectedPort : setup.Settings().AudioPort);
}

// If the SIP probe fails, the offer keeps the local address even though a later audio probe would
// report a mapping; with StunOption off, the mapping is ignored too.
INSTANTIATE_TEST_SUITE_P(Table, LocalOffer,
                         ::testing::Values(OfferCase{"stun_option_and_mapping", true, true, 0xC6336407,
                                                     41000},
                                           OfferCase{"stun_option_off", false, true, kLocal, 0},
                                           OfferCase{"sip_stun_failed", true, false, kLocal, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
