// The media manager's lazy voice-engine start: nothing at construction, one Init (first, before
// any other engine call) on first use whatever the order and the thread, PrepareEngine racing
// the UI's calls, and an engine that fails to start.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "media/LocalAudioSetup.h"
#include "media/MediaManager.h"
#include "tests/media/FakeVoiceEngine.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kLocal = 0x7F000001;
constexpr uint32_t kPeer = 0x7F000002;

const std::vector<std::string> kStartUp = {"Init", "SetEcStatus", "SetNsStatus", "SetAgcStatus",
                                           "SetJitterDelay"};

CMediaDes PcmuAnswer() {
    CMediaDes d;
    d.kind = e_media_audio;
    d.direction = e_dir_sendrecv;
    d.address = htonl(kPeer);
    d.port = 20000;
    d.audioCodecs.push_back(AudioCodecEntry{e_codec_pcmu, 20, 0});
    return d;
}

// What the local set-up would offer, given without asking the engine for its codecs.
CMediaDes PcmuTemplate() {
    CMediaDes d = PcmuAnswer();
    d.address = htonl(kLocal);
    d.port = 17030;
    return d;
}

// A latch the fake engine's Init can be held at.
class Gate {
public:
    void Enter() {
        std::unique_lock<std::mutex> hold(lock_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(hold, [this] { return open_; });
    }
    void Open() {
        std::lock_guard<std::mutex> hold(lock_);
        open_ = true;
        changed_.notify_all();
    }
    // True once `count` callers have entered; false when the deadline passes first.
    bool WaitEntered(int count, std::chrono::milliseconds deadline) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, deadline, [&] { return entered_ >= count; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int entered_ = 0;
    bool open_ = false;
};

class LazyEngine : public ::testing::Test {
protected:
    LazyEngine()
        : setup_([](const StunAddress&, uint16_t) { return StunNatResult{}; }, [] { return kLocal; }) {
        LocalSetupSettings s;
        s.AudioPort = 17030;
        setup_.SetSettings(s);
        env_.engine = &engine_;
        env_.localSetup = &setup_;
        env_.pinhole = [](const PinholeEndpoint&, const PinholeEndpoint&, const std::atomic<bool>&) {
            return 0;
        };
    }

    void Make() { manager_ = std::make_unique<MediaManager>(env_); }

    // A negotiated PCMU call waiting for StartMedia.
    void Negotiate() {
        SetLocalAudioMediaDes(*manager_, setup_);
        manager_->GetLocalDescriptions();
        ASSERT_EQ(manager_->SetRemoteDescriptions({PcmuAnswer()}, true), 0);
    }

    FakeVoiceEngine engine_;
    LocalSetup setup_;
    MediaEnvironment env_;
    std::unique_ptr<MediaManager> manager_;
};

// Everything the UI may do before a call that has no reason to start the engine.
void UseWithoutEngine(MediaManager& m) {
    m.SetSpeakerEnabled(false);
    m.SetSpeakerEnabled(true);
    m.SetInputDevice(-1);
    m.SetOutputDevice(-1);
    m.BasicAudioTemplate();
    m.HasVideoDevice();
    m.StopAllMedia();
    m.StopFilePlayOnChannel();
    m.StopPlayFile();
    m.StopTX();
    m.StopRX();
}

struct FirstUseCase {
    const char* name;
    std::function<void(MediaManager&)> use;
};

void PrintTo(const FirstUseCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstUse : public LazyEngine, public ::testing::WithParamInterface<FirstUseCase> {};

TEST_P(FirstUse, InitOnceAndFirstThenTheRestInAnyOrder) {
    Make();
    UseWithoutEngine(*manager_);
    EXPECT_TRUE(engine_.Calls().empty()) << testing::PrintToString(engine_.Calls());

    GetParam().use(*manager_);
    auto calls = engine_.Calls();
    ASSERT_GE(calls.size(), kStartUp.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(kStartUp.size())),
              kStartUp)
        << "Init comes before any other engine call, the tuning calls right after it";

    // Every other entry point afterwards, and a whole call, sets nothing up again.
    for (const FirstUseCase& other :
         {FirstUseCase{"", [](MediaManager& m) { m.PlayFile("res/busy.wav", true); }},
          FirstUseCase{"", [](MediaManager& m) { m.StartTX(); }},
          FirstUseCase{"", [](MediaManager& m) { m.StartRX(); }},
          FirstUseCase{"", [](MediaManager& m) { m.SendDtmf(1); }},
          FirstUseCase{"", [](MediaManager& m) { m.codecs(); }}}) {
        other.use(*manager_);
    }
    manager_->StopAllMedia();
    Negotiate();
    EXPECT_EQ(manager_->StartMedia(), 0);
    ASSERT_TRUE(manager_->WaitForStarts(20s));
    EXPECT_EQ(engine_.channels(), 1) << "the call's audio starts on the engine set up earlier";
    manager_.reset();
    calls = engine_.Calls();
    EXPECT_EQ(engine_.InitCount(), 1) << testing::PrintToString(calls);
    EXPECT_EQ(calls.back(), "Terminate");
}

INSTANTIATE_TEST_SUITE_P(
    Table, FirstUse,
    ::testing::Values(FirstUseCase{"local_description", [](MediaManager& m) { m.GetLocalDescriptions(); }},
                      FirstUseCase{"remote_description",
                                   [](MediaManager& m) { m.SetRemoteDescriptions({PcmuAnswer()}, true); }},
                      FirstUseCase{"start_media", [](MediaManager& m) { m.StartMedia(); }},
                      FirstUseCase{"play_file", [](MediaManager& m) { m.PlayFile("res/busy.wav", true); }},
                      FirstUseCase{"send_dtmf", [](MediaManager& m) { m.SendDtmf(5); }},
                      FirstUseCase{"start_tx", [](MediaManager& m) { m.StartTX(); }},
                      FirstUseCase{"start_rx", [](MediaManager& m) { m.StartRX(); }},
                      FirstUseCase{"codec_table", [](MediaManager& m) { m.codecs(); }},
                      FirstUseCase{"prepare_engine",
                                   [](MediaManager& m) {
                                       m.PrepareEngine();
                                       m.codecs();  // waits for the background set-up
                                   }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(LazyEngine, UnusedManagerLeavesTheEngineUntouched) {
    Make();
    UseWithoutEngine(*manager_);
    manager_.reset();
    EXPECT_TRUE(engine_.Calls().empty()) << testing::PrintToString(engine_.Calls());
}

TEST_F(LazyEngine, PrepareEngineSetsUpOffTheCallingThread) {
    std::promise<std::thread::id> initThread;
    engine_.onInit = [&] { initThread.set_value(std::this_thread::get_id()); };
    Make();
    manager_->PrepareEngine();
    auto ran = initThread.get_future();
    ASSERT_EQ(ran.wait_for(20s), std::future_status::ready);
    EXPECT_NE(ran.get(), std::this_thread::get_id());
    manager_->PrepareEngine();
    manager_->codecs();
    EXPECT_EQ(engine_.InitCount(), 1);
}

// The UI (or the SIP thread) needs the engine while PrepareEngine's set-up is still running:
// each caller waits for that set-up instead of starting a second one beside it.
TEST_F(LazyEngine, CallersRacingASlowPrepareWaitForIt) {
    Gate slow;
    engine_.onInit = [&] { slow.Enter(); };
    Make();
    manager_->SetLocalMediaDes(PcmuTemplate());
    manager_->PrepareEngine();
    ASSERT_TRUE(slow.WaitEntered(1, 20s));
    // The SIP thread's SDP, the UI thread's busy tone and its media start.
    auto sdp = std::async(std::launch::async, [&] {
        manager_->GetLocalDescriptions();
        return manager_->SetRemoteDescriptions({PcmuAnswer()}, true);
    });
    auto tone = std::async(std::launch::async, [&] { return manager_->PlayFile("res/busy.wav", true); });
    auto media = std::async(std::launch::async, [&] { return manager_->StartMedia(); });
    // A racer that started a set-up of its own would enter Init now. Waiting longer only makes
    // a fault more likely to show; a sound manager passes however short the wait.
    EXPECT_FALSE(slow.WaitEntered(2, 300ms)) << "a second Init ran beside PrepareEngine's";
    slow.Open();
    EXPECT_EQ(sdp.get(), 0);
    EXPECT_EQ(tone.get(), 0);
    EXPECT_EQ(media.get(), 0);
    EXPECT_EQ(engine_.InitCount(), 1);
    const auto calls = engine_.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "Init");
}

// No hold this time: the threads meet wherever the scheduler puts them (ThreadSanitizer in CI
// checks the hand-over of the codec table and the engine state).
TEST_F(LazyEngine, PrepareAgainstACallFromAnotherThread) {
    for (int round = 0; round < 20; ++round) {
        engine_.Clear();
        Make();
        manager_->SetLocalMediaDes(PcmuTemplate());
        std::promise<void> go;
        std::shared_future<void> started = go.get_future().share();
        auto ui = std::async(std::launch::async, [&] {
            started.wait();
            manager_->PrepareEngine();
            return manager_->PlayFile("res/busy.wav", false);
        });
        auto sip = std::async(std::launch::async, [&] {
            started.wait();
            manager_->GetLocalDescriptions();
            if (manager_->SetRemoteDescriptions({PcmuAnswer()}, true) != 0) {
                return -1;
            }
            return manager_->StartMedia();
        });
        go.set_value();
        ASSERT_EQ(ui.get(), 0);
        ASSERT_EQ(sip.get(), 0);
        ASSERT_TRUE(manager_->WaitForStarts(20s));
        EXPECT_EQ(engine_.channels(), 1);
        manager_.reset();
        const auto calls = engine_.Calls();
        ASSERT_EQ(engine_.InitCount(), 1) << "round " << round << ": " << testing::PrintToString(calls);
        ASSERT_EQ(calls.front(), "Init") << "round " << round;
        ASSERT_EQ(calls.back(), "Terminate") << "round " << round;
    }
}

TEST_F(LazyEngine, DestroyedWhilePreparingWaitsForTheSetUp) {
    Gate slow;
    engine_.onInit = [&] { slow.Enter(); };
    Make();
    manager_->PrepareEngine();
    ASSERT_TRUE(slow.WaitEntered(1, 20s));
    auto gone = std::async(std::launch::async, [&] { manager_.reset(); });
    slow.Open();
    gone.get();
    const auto calls = engine_.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "Init");
    EXPECT_EQ(calls.back(), "Terminate");
    EXPECT_EQ(engine_.InitCount(), 1);
}

TEST_F(LazyEngine, FailedInitIsAnErrorAndLaterCallsStaySafe) {
    engine_.initResult = -1;
    Make();
    manager_->SetLocalMediaDes(PcmuTemplate());
    EXPECT_EQ(manager_->codecs().IndexOf(e_codec_pcmu), -1) << "an engine that did not start has no codecs";
    manager_->GetLocalDescriptions();
    EXPECT_EQ(manager_->SetRemoteDescriptions({PcmuAnswer()}, true), 0) << "negotiation needs no engine";
    EXPECT_EQ(manager_->StartMedia(), -1);
    ASSERT_TRUE(manager_->WaitForStarts(20s));
    EXPECT_EQ(manager_->PlayFile("res/busy.wav", true), -1);
    EXPECT_EQ(manager_->SendDtmf(1), -1);
    EXPECT_EQ(manager_->StartTX(), -1);
    EXPECT_EQ(manager_->StartRX(), -1);
    EXPECT_EQ(manager_->StopPlayFile(), 0);
    manager_->StopAllMedia();
    EXPECT_EQ(manager_->StartMedia(), -1);
    const std::vector<std::string> once = {"Init"};
    EXPECT_EQ(engine_.Calls(), once) << "one attempt, and nothing is asked of an engine that failed";
    manager_.reset();
    const std::vector<std::string> atEnd = {"Init", "Terminate"};
    EXPECT_EQ(engine_.Calls(), atEnd);
}

}  // namespace
