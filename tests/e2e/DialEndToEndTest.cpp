// The dial panel end to end, in process: the real panel (offscreen), a real SIP_Control and the
// media manager over the Sonarel engine (its test backend stands in for microphone and speaker),
// against kamailio, baresip and sipp on loopback. The main window's SIP event pump carries the
// stack's events to the panel. Timers that would take long are fired by their id.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/LocalAddressList.h"
#include "app/MessageBoxService.h"
#include "app/PreferenceSetting.h"
#include "core/AppCore.h"
#include "core/CoreMailbox.h"
#include "core/SipEventPump.h"
#include "core/dial/CallHistory.h"
#include "core/registration/RegistrationService.h"
#include "core/registration/SipRegistrationEngines.h"
#include "mainwnd/dial/DialPanel.h"
#include "media/LocalAudioSetup.h"
#include "media/MediaLock.h"
#include "media/MediaManager.h"
#include "sdp/CSdpMediaBridge.h"
#include "sip/stack/SIP_Control.h"
#include "sonarel/SonarelEngine.h"
#include "tests/mainwnd/dial/TestDialService.h"
#include "tests/media/AudioAnalysis.h"
#include "tests/support/SipPeers.h"
#include "ui/SharedResources.h"

namespace {

using namespace std::chrono_literals;
using testsupport::BaresipPeer;
using testsupport::KamailioServer;
using testsupport::PeerRecipe;
using testsupport::SippPeer;

constexpr uint32_t kLoopback = 0x7f000001;
constexpr double kOurTone = 440.0;    // the engine's test tone
constexpr double kPeerTone = 1000.0;  // baresip's tone file

// Takes the main window's place for the dial service: call mode is always on and page or focus
// requests do nothing. Each tray balloon is kept as "title|text", so the incoming-call test can
// compare it with "来电提醒|alice 来电".
class FakeMainFrame : public IMainFrameForDial {
public:
    bool GetCallMode() const override { return true; }
    void SetCallMode(bool) override {}
    void SelectDialPage() override {}
    void BringToFront() override {}
    void ShowTrayBalloon(const std::string& title, const std::string& text, int) override {
        balloons.push_back(title + "|" + text);
    }
    std::vector<std::string> balloons;
};

// Checks `done` before the deadline, so a condition that is already true succeeds even with a zero
// timeout. Each round pumps Qt events for up to 20 ms and then sleeps 10 ms, so the deadline can
// be overshot by about one round.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        // Queued drains of the mailbox only run here: the waker posts them to pumpWindow_ on this
        // thread. Without this step no SIP event would ever reach the panel while a test waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The condition is never true, so this keeps the event loop running for the whole time, for
// example while received audio builds up.
void Spin(std::chrono::milliseconds time) {
    WaitUntil([] { return false; }, time);
}

class DialEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Every post to the mailbox queues one drain onto the test thread. The drain passes each
        // CoreEvent to AppCore::Dispatch together with the pump, so stack events and dial-service
        // work are handled on the same thread that runs the checks.
        mailbox_.SetWaker([this] {
            QMetaObject::invokeMethod(
                pumpWindow_.get(),
                [this] {
                    mailbox_.Drain([this](CoreEvent& e) { return AppCore::Dispatch(e, pump_, nullptr); });
                },
                Qt::QueuedConnection);
        });
        // GTEST_SKIP only returns from SetUp, and TearDown still runs; sip_ is then still null,
        // which is why TearDown tests it before stopping the stack.
        for (const char* p : {"kamailio", "sipp", "baresip"}) {
            if (!testsupport::HaveProgram(p)) {
                GTEST_SKIP() << p << " is not installed";
            }
        }
        // Message boxes are recorded instead of shown; the no-answer test reads the recorded
        // caption and text, and other tests expect none.
        SetMessageBoxService(&boxes_);
        // With this set, the outgoing-call test expects the offer for the new number "bob" to be
        // visible after the call.
        settings_.AutoAddDialedNumber = true;
        g_settings = &settings_;
        ASSERT_EQ(engine_.Init(), 0);
        engine_.UseTestBackend(true);
        LocalSetupSettings s;
        // The audio port comes from a free UDP port pair found at run time, not from a fixed
        // number.
        s.AudioPort = static_cast<uint16_t>(testsupport::FreeUdpPortPair());
        setup_.SetSettings(s);
        env_.engine = &engine_;
        env_.localSetup = &setup_;
        // The pinhole step is stubbed to return 0 at once, so nothing is sent for it on loopback.
        env_.pinhole = [](const PinholeEndpoint&, const PinholeEndpoint&, const std::atomic<bool>&) {
            return 0;
        };
        media_ = std::make_unique<MediaManager>(env_);
        SetLocalAudioMediaDes(*media_, setup_);
        bridge_ = std::make_unique<CSdpMediaBridge>(*media_);
        sip_ = std::make_unique<SIP_Control>();
        sip_->SetMedia(bridge_.get());
        sip_->SetT1(200);
        sip_->SetListenAddress(static_cast<uint16_t>(testsupport::FreeUdpPort()), kLoopback);
        // The sink queues the notification into the pump first and returns that result to the
        // stack. The type is also kept in seen_ under seenLock_, because Seen reads that list from
        // the test thread.
        sip_->SetNotifySink([this](const SNotifyMsg& m) {
            const int queued = pump_.QueueSipNotify(m);
            std::lock_guard<std::mutex> hold(seenLock_);
            seen_.push_back(m.type);
            return queued;
        });
        // The registrar's challenge is answered by the registration service.
        registrationEngines_ = std::make_unique<SipRegistrationEngines>(*sip_, addresses_);
        registration_ = std::make_unique<RegistrationService>(*registrationEngines_, settings_, clock_);
        pump_.SetRegistration(registration_.get());
        // The dial service posts its work into the mailbox as a UiTask. That work therefore runs
        // inside the same drains as SIP events, in the order it was posted.
        dial_ = std::make_unique<TestDialService>(
            *sip_, *media_, setup_, &settings_,
            [this](std::function<void()> work) { return mailbox_.Post(UiTask{std::move(work)}); });
        dial_->service->AttachFrame(&frame_);
        events_ = CreateDialPanel(*dial_->service, nullptr);
        ASSERT_TRUE(events_);
        // panel_ is a non-owning alias; events_ owns the panel and TearDown frees it before the
        // service it uses.
        panel_ = events_.get();
        pump_.SetDialService(dial_->service.get());
    }
    // The stack is stopped first. The 30 s wait lets the events produced by shutdown drain while
    // the dial service and the registration are still attached to the pump. After that, each owner
    // is reset before the objects it refers to.
    void TearDown() override {
        if (sip_) {
            sip_->StopModule();
            WaitUntil([this] { return mailbox_.Pending() == 0; }, 30s);
        }
        pump_.SetDialService(nullptr);
        pump_.SetRegistration(nullptr);
        pumpWindow_.reset();  // drops drains still posted
        events_.reset();
        dial_.reset();
        sip_.reset();
        media_.reset();
        g_settings = nullptr;
        SetMessageBoxService(nullptr);
    }

    // Registers as `user` at kamailio.
    void RegisterAt(int port, const std::string& user, const std::string& password) {
        sip_->SetAccount(user, password, "127.0.0.1");
        sip_->SetServerAddress(kLoopback, static_cast<uint16_t>(port));
        ASSERT_TRUE(sip_->StartModule());
        SipCommand reg;
        // A single register command is sent; the wait below then depends on the registration
        // service answering kamailio's challenge.
        reg.type = SipCommand::e_cmd_register;
        sip_->ExecuteCommand(&reg);
        ASSERT_TRUE(WaitUntil([this] { return sip_->IsRegistered(); }, testsupport::kPeerStartTimeout));
    }
    // We register as carol; alice (baresip, sending the peer tone) calls us until the panel shows it.
    void RingFromBaresip(KamailioServer& k, BaresipPeer& alice) {
        ASSERT_TRUE(k.Start()) << k.Log();
        ASSERT_NO_FATAL_FAILURE(RegisterAt(k.port(), "carol", "carolpw"));
        ASSERT_TRUE(alice.Start({"alice",
                                 "alicepw",
                                 k.port(),
                                 false,
                                 kPeerTone,
                                 {"-e", "/dial sip:carol@127.0.0.1:" + std::to_string(k.port())}}))
            << alice.Log();
        // The caller's name shows at the start of the status once the INVITE has gone through the
        // pump to the panel.
        ASSERT_TRUE(WaitStatus("alice 来电", 20s)) << Status() << alice.Log();
    }
    // Dials `number` straight at a sipp callee running the scenario (no registrar).
    void DialThroughSipp(SippPeer& sipp, const std::string& scenario, const std::string& number) {
        ASSERT_TRUE(sipp.StartUas(PeerRecipe("sipp/" + scenario))) << sipp.Log();
        // The server address points straight at sipp. Because sipp is no registrar, the line is
        // marked registered by hand instead of sending a REGISTER.
        sip_->SetAccount("alice", "alicepw", "127.0.0.1");
        sip_->SetServerAddress(kLoopback, static_cast<uint16_t>(sipp.port()));
        ASSERT_TRUE(sip_->StartModule());
        sip_->SetRegistered(true);
        TypeAndEnter(number);
    }
    void TypeAndEnter(const std::string& text) {
        // Fills the number box and runs the same handler that the Enter key triggers.
        panel_->NumberBox().SetWindowText(text);
        panel_->Service().OnEnter();
    }
    // Sends the WM_COMMAND/BN_CLICKED message that a click on the button with this id would
    // produce.
    void Click(int id) { panel_->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    std::string Status() { return panel_->StatusLabel().GetWindowText(); }
    // Matches a prefix: rfind(prefix, 0) only looks at position 0. For example, "通话中：00:00:02"
    // matches both "通话中" and "通话中：00:00:02".
    bool WaitStatus(const std::string& prefix, std::chrono::milliseconds t = 30s) {
        return WaitUntil([&] { return Status().rfind(prefix, 0) == 0; }, t);
    }
    // The channel is read under g_mediaLock, but the PCM is taken outside it. No channel (-1)
    // gives an empty vector. Because the samples are taken rather than copied, a first call clears
    // earlier audio.
    std::vector<int16_t> OurReceivedPcm() {
        int channel = -1;
        {
            MediaLockGuard hold(g_mediaLock);
            channel = media_->basicAudio().channel();
        }
        return channel < 0 ? std::vector<int16_t>{} : engine_.TakeReceivedPcm(channel);
    }
    bool Seen(int type) {
        std::lock_guard<std::mutex> hold(seenLock_);
        return std::find(seen_.begin(), seen_.end(), type) != seen_.end();
    }
    // True once the stack reported an event of this type and the pump has handled every event
    // queued so far (the pump drains on this thread, so nothing is half handled when we look).
    bool WaitHandled(int type, std::chrono::milliseconds t) {
        return WaitUntil([&] { return Seen(type) && mailbox_.Pending() == 0; }, t);
    }
    // Linear search of the in-memory history; only the first record with this number is copied to
    // `out`.
    bool InHistory(const std::string& number, CallRecord* out = nullptr) {
        for (const CallRecord& r : GetCallHistory().Records()) {
            if (r.number == number) {
                if (out) {
                    *out = r;
                }
                return true;
            }
        }
        return false;
    }

    RecordingMessageBoxService boxes_;
    PreferenceSetting settings_;
    SonarelEngine engine_;
    // The STUN step is stubbed to return an empty result, and the local address is fixed to
    // loopback.
    LocalSetup setup_{[](const StunAddress&, uint16_t) { return StunNatResult{}; }, [] { return kLoopback; }};
    MediaEnvironment env_;
    std::unique_ptr<MediaManager> media_;
    std::unique_ptr<CSdpMediaBridge> bridge_;
    std::unique_ptr<SIP_Control> sip_;
    // Stands in for the main window: the mailbox wakes it and it drains on the UI thread.
    std::unique_ptr<QObject> pumpWindow_ = std::make_unique<QObject>();
    CoreMailbox mailbox_;
    // The pump keeps a reference to mailbox_, which is declared above it and is therefore built
    // before it and destroyed after it.
    SipEventPump pump_{mailbox_};
    // The address list is fixed to 127.0.0.1.
    LocalAddressList addresses_{[] { return std::vector<std::string>{"127.0.0.1"}; }};
    SteadySipClock clock_;
    std::unique_ptr<SipRegistrationEngines> registrationEngines_;
    std::unique_ptr<RegistrationService> registration_;
    std::mutex seenLock_;
    std::vector<int> seen_;
    FakeMainFrame frame_;
    std::unique_ptr<TestDialService> dial_;
    std::unique_ptr<DialPanel> events_;
    DialPanel* panel_ = nullptr;
};

TEST_F(DialEndToEnd, OutgoingCallAnsweredWithTwoWayAudioThenWeHangUp) {
    KamailioServer k;
    ASSERT_TRUE(k.Start()) << k.Log();
    BaresipPeer bob;
    ASSERT_TRUE(bob.Start({"bob", "bobpw", k.port(), true, kPeerTone, {"-t", "60"}})) << bob.Log();
    ASSERT_TRUE(bob.WaitRegistered()) << bob.Log();
    RegisterAt(k.port(), "alice", "alicepw");

    // Right after Enter the status already shows that the call is being placed, before any reply
    // from kamailio.
    TypeAndEnter("bob");
    EXPECT_EQ(Status(), "发起呼叫中，请稍侯......");
    ASSERT_TRUE(WaitStatus("通话中")) << Status() << bob.Log();
    // The duration counter runs on its real 1 s timer.
    ASSERT_TRUE(WaitStatus("通话中：00:00:02", 30s)) << Status();
    // Discards the audio received so far, so the next take holds only the 1.5 s that follow.
    OurReceivedPcm();
    Spin(1500ms);
    const auto heard = OurReceivedPcm();
    // The 4000-sample floor shows that audio kept arriving during the 1.5 s.
    ASSERT_GT(heard.size(), 4000u);
    // The level at 700 Hz serves as a baseline away from both tones; bob's tone must be at least
    // 20 dB above it.
    EXPECT_GE(audiotest::ToneDb(heard, kPeerTone) - audiotest::ToneDb(heard, 700), 20.0)
        << "we hear bob's tone";

    Click(DialPanel::kHangUpId);
    ASSERT_TRUE(WaitHandled(SNotifyMsg::e_call_end_ok, 10s));
    EXPECT_TRUE(WaitStatus("空闲", 30s)) << Status();
    EXPECT_TRUE(panel_->NumberBox().text().isEmpty());

    // History written at once, and the offer for the new number.
    CallRecord r;
    ASSERT_TRUE(InHistory("bob", &r));
    // Both times are set to 25-character strings, unlike a call that never connected, whose start
    // time is a single space.
    EXPECT_EQ(r.startTime.size(), 25u);
    EXPECT_EQ(r.endTime.size(), 25u);
    // A second CallHistory loaded from the same file must match the one in memory, which shows the
    // record was written as soon as the call ended.
    CallHistory onDisk(GetCallHistory().Path());
    ASSERT_TRUE(onDisk.Load());
    EXPECT_EQ(onDisk.Records(), GetCallHistory().Records());
    EXPECT_TRUE(panel_->Offer().isVisible());
    EXPECT_EQ(panel_->Offer().Number(), "bob");

    // Bob heard our tone (his dump is complete once his side of the call closed).
    ASSERT_TRUE(bob.WaitForLog("terminated", 10s)) << bob.Log();
    std::vector<int16_t> bobHeard;
    int bobRate = 0;
    ASSERT_TRUE(bob.WaitForReceivedAudio(bobHeard, bobRate, 10s)) << bob.Log();
    ASSERT_GT(bobHeard.size(), 4000u) << bob.Log();
    EXPECT_GE(audiotest::ToneDb(bobHeard, kOurTone) - audiotest::ToneDb(bobHeard, 700), 20.0);

    // Offered for redial from the dialed-number list.
    panel_->DialedList().Refill();
    auto items = panel_->DialedList().List().findItems("bob", Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    panel_->DialedList().List().setCurrentItem(items[0]);
    panel_->DialedList().OnOK();
    EXPECT_EQ(panel_->NumberBox().text().toStdString(), "bob");
}

TEST_F(DialEndToEnd, IncomingCallAnsweredDtmfReachesThePeerAndThePeerHangsUp) {
    KamailioServer k;
    BaresipPeer alice;
    // The leftover "80000" is checked below to be replaced by the caller's name.
    panel_->NumberBox().SetWindowText("80000");  // dialed earlier, still in the box
    ASSERT_NO_FATAL_FAILURE(RingFromBaresip(k, alice));
    EXPECT_EQ(panel_->LastSoundRequest(), "program-204 loop");
    ASSERT_EQ(frame_.balloons.size(), 1u);
    EXPECT_EQ(frame_.balloons[0], "来电提醒|alice 来电");
    EXPECT_EQ(panel_->NumberBox().text(), "alice") << "the box shows the caller";
    // While a call is ringing, the dial button answers it.
    Click(DialPanel::kDialId);  // answer
    ASSERT_TRUE(WaitStatus("通话中", 30s)) << Status();
    // The first second lets audio start. The take after it clears that audio, so only the second
    // second is measured.
    Spin(1000ms);
    OurReceivedPcm();
    Spin(1000ms);
    const auto heard = OurReceivedPcm();
    EXPECT_GE(audiotest::ToneDb(heard, kPeerTone) - audiotest::ToneDb(heard, 700), 20.0);
    // The digit is appended to the box and sent as DTMF; alice's log must show it arriving.
    panel_->OnKey(5);
    EXPECT_EQ(panel_->NumberBox().text(), "alice5");
    EXPECT_TRUE(alice.WaitForLog("received event: '5'", 10s)) << alice.Log();
    // alice hangs up: busy tone, then idle.
    ASSERT_TRUE(alice.Command("hangup")) << alice.Log();
    ASSERT_TRUE(WaitHandled(SNotifyMsg::e_call_remote_bye, 15s));
    EXPECT_TRUE(WaitStatus("空闲", 30s)) << Status();
    EXPECT_TRUE(panel_->Service().TimerRunning(DialController::kBusyToneTimer));
    // OnTimer runs the busy-tone timer's handler at once instead of waiting for the timer, and
    // that stops it.
    panel_->Service().Controller().OnTimer(DialController::kBusyToneTimer);  // the timer fires now
    EXPECT_FALSE(panel_->Service().TimerRunning(DialController::kBusyToneTimer));
    EXPECT_FALSE(InHistory("alice")) << "an answered incoming call is not dialed history";
}

TEST_F(DialEndToEnd, IncomingCallRejected) {
    KamailioServer k;
    BaresipPeer alice;
    ASSERT_NO_FATAL_FAILURE(RingFromBaresip(k, alice));
    // Hanging up while the call still rings rejects it, and alice logs the 603 answer.
    Click(DialPanel::kHangUpId);
    EXPECT_TRUE(alice.WaitForLog("603", 10s)) << alice.Log();
    EXPECT_TRUE(WaitStatus("空闲", 30s)) << Status();
    EXPECT_FALSE(sip_->HasActiveLine());
}

TEST_F(DialEndToEnd, NumberNotFoundAnnouncesIt) {
    KamailioServer k;
    ASSERT_TRUE(k.Start()) << k.Log();
    RegisterAt(k.port(), "alice", "alicepw");
    // No one with this name is registered at kamailio, so the call fails before it ever rings.
    TypeAndEnter("nobody");
    ASSERT_TRUE(WaitStatus("被叫不可达", 10s)) << Status();
    EXPECT_EQ(panel_->LastSoundRequest(), "skin-4024");
    EXPECT_FALSE(InHistory("nobody")) << "it never rang";
}

// Uses the same setup under its own name, so the sipp cases can be selected or skipped together.
class DialAgainstSipp : public DialEndToEnd {};

TEST_F(DialAgainstSipp, BusyCalleePlaysTheAnnouncement) {
    SippPeer sipp;
    ASSERT_NO_FATAL_FAILURE(DialThroughSipp(sipp, "uas_busy.xml", "2001"));
    ASSERT_TRUE(WaitHandled(SNotifyMsg::e_call_fail, 10s));
    EXPECT_EQ(panel_->LastSoundRequest(), "skin-4020");
    EXPECT_EQ(Status(), "空闲");
    // Wait returns sipp's exit code; 0 means the scenario ran to its end.
    EXPECT_EQ(sipp.Wait(10s), 0) << sipp.Log();
}

TEST_F(DialAgainstSipp, RemoteHangUpPlaysTheBusyToneAndWritesHistory) {
    SippPeer sipp;
    ASSERT_NO_FATAL_FAILURE(DialThroughSipp(sipp, "uas_remote_bye.xml", "2002"));
    ASSERT_TRUE(WaitHandled(SNotifyMsg::e_call_remote_bye, 10s));
    EXPECT_TRUE(panel_->Service().TimerRunning(DialController::kBusyToneTimer));
    EXPECT_EQ(Status(), "空闲");
    EXPECT_TRUE(InHistory("2002"));
    EXPECT_EQ(sipp.Wait(10s), 0) << sipp.Log();
}

TEST_F(DialAgainstSipp, NoAnswerTimerCancelsTheCall) {
    SippPeer sipp;
    ASSERT_NO_FATAL_FAILURE(DialThroughSipp(sipp, "uas_cancel.xml", "2003"));
    // The scenario keeps ringing, so the controller stays in this state until it cancels.
    ASSERT_TRUE(WaitStatus("等待对方接听", 10s)) << Status();
    EXPECT_EQ(panel_->LastSoundRequest(), "program-203 loop");
    ASSERT_TRUE(panel_->Service().TimerRunning(DialController::kNoAnswerTimer));
    // The 30 s no-answer timer, fired by its id.
    panel_->Service().Controller().OnTimer(DialController::kNoAnswerTimer);  // the timer fires now
    ASSERT_EQ(boxes_.Requests().size(), 1u);
    EXPECT_EQ(boxes_.Requests()[0].caption, "呼叫超时");
    EXPECT_EQ(boxes_.Requests()[0].text, "对方无人接听，呼叫超时...");
    ASSERT_TRUE(WaitHandled(SNotifyMsg::e_call_end_ok, 10s));
    EXPECT_EQ(sipp.Wait(10s), 0) << sipp.Log();
    CallRecord r;
    ASSERT_TRUE(InHistory("2003", &r));
    // A single space marks a call that was written to history without ever connecting.
    EXPECT_EQ(r.startTime, " ") << "it rang and was never connected";
}

TEST_F(DialAgainstSipp, UserCancelsARingingCall) {
    SippPeer sipp;
    ASSERT_NO_FATAL_FAILURE(DialThroughSipp(sipp, "uas_cancel.xml", "2004"));
    ASSERT_TRUE(WaitStatus("等待对方接听", 10s)) << Status();
    Click(DialPanel::kHangUpId);
    // The user's hang-up sends a cancel while the call rings; the status then shows the
    // cancellation and no message box is raised.
    ASSERT_TRUE(WaitStatus("呼叫已取消", 30s)) << Status();
    EXPECT_EQ(panel_->LastSoundRequest(), "skin-4028");
    EXPECT_EQ(sipp.Wait(10s), 0) << sipp.Log();
    EXPECT_TRUE(boxes_.Requests().empty());
}

}  // namespace

int main(int argc, char** argv) {
    // Keeps any platform already set and otherwise falls back to offscreen, so the panel can run
    // without a display.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // The call history of this run lives in a folder of its own.
    testsupport::TempDir data;
    ::setenv("QUILLO_DATA_DIR", data.path().c_str(), 1);
    QApplication app(argc, argv);
    // The shared resources are loaded once, after QApplication exists and before any panel is
    // created.
    GetSharedResources();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
