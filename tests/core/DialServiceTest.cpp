// The dial service without a window: a call's state as the SIP events drive it through the pump
// (status line, tones, timers, history, the call list), the failure texts, what a window shown
// later or taken away sees, the hand-overs from workers, and the real timers and video pictures
// that reach the UI thread only through the mailbox.
#include "core/dial/DialService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/CoreMailbox.h"
#include "core/SipEventPump.h"
#include "core/dial/DialVideoPicture.h"
#include "core/dial/MailboxTimers.h"
#include "media/video/VideoPicture.h"
#include "tests/core/DialServiceRig.h"

namespace {

using namespace std::chrono_literals;

// Each Sip() call queues the event in the pump and drains the mailbox at once, so the service sees
// SIP events only on the path the UI thread uses.
struct DialThroughPump : ::testing::Test {
    DialThroughPump() {
        // The waker does nothing because Sip() drains right after queuing and no message loop
        // needs waking.
        mailbox.SetWaker([] {});
        pump.SetDialService(rig.service.get());
        rig.service->AttachView(&view);
        rig.service->AttachFrame(&frame);
    }
    // The view and frame are declared after rig, so they are destroyed before the service.
    // Detaching them here leaves the service no pointer to either.
    ~DialThroughPump() override {
        rig.service->AttachView(nullptr);
        rig.service->AttachFrame(nullptr);
    }
    // The stack reports an event; the UI thread drains the mailbox.
    void Sip(int type, int code = 0, int line = 1200, const char* text = "80000") {
        ASSERT_EQ(pump.QueueSipNotify(StackEvent(type, code, line, text)), 0);
        // std::get throws if anything but an SNotifyMsg is queued, so only pump events may reach
        // this mailbox here.
        mailbox.Drain([this](CoreEvent& e) { return pump.Handle(std::get<SNotifyMsg>(e)); });
    }

    // Order matters: dial binds to rig.service, so rig comes first, and pump keeps a reference to
    // mailbox, so mailbox comes before it.
    DialServiceRig rig;
    DialService& dial = *rig.service;
    FakeDialView view;
    FakeDialFrame frame;
    CoreMailbox mailbox;
    SipEventPump pump{mailbox};
};

TEST_F(DialThroughPump, AnOutgoingCallFromDialToTheLinesRelease) {
    view.number = "80000";
    dial.OnEnter();
    // OnEnter only asks for a local audio port. FinishAudio completes the port and runs the posted
    // hand-over, and only then does the start-call command go out.
    EXPECT_TRUE(rig.sip.commands.empty()) << "the INVITE waits for the local audio port";
    rig.FinishAudio();
    ASSERT_EQ(rig.sip.CommandTypes(), std::vector<int>{SipCommand::e_cmd_start_call});
    EXPECT_EQ(view.status, "发起呼叫中，请稍侯......");
    EXPECT_TRUE(dial.TimerRunning(DialController::kNoAnswerTimer));

    rig.sip.active = true;
    rig.sip.activeLine = 1200;
    Sip(SNotifyMsg::e_call_outgoing);
    ASSERT_EQ(dial.Calls().size(), 1u);
    EXPECT_EQ(dial.CurrentLine(), 1200);
    Sip(SNotifyMsg::e_call_ringing, 180);
    EXPECT_EQ(view.status, "等待对方接听......");
    EXPECT_EQ(dial.LastSoundRequest(), "program-203 loop");
    rig.sip.talking = true;
    Sip(SNotifyMsg::e_call_connected, 200);
    EXPECT_EQ(view.status, "通话中");
    EXPECT_FALSE(dial.TimerRunning(DialController::kNoAnswerTimer));
    EXPECT_TRUE(dial.TimerRunning(DialController::kInfoTimer));
    // The duration timer is running with period 1000. The two firings below advance the shown time
    // from zero to 00:00:02.
    EXPECT_EQ(rig.timers.running[DialController::kDurationTimer], 1000);
    EXPECT_TRUE(rig.media.Called("StartMedia"));
    rig.timers.Fire(DialController::kDurationTimer);
    rig.timers.Fire(DialController::kDurationTimer);
    EXPECT_EQ(view.status, "通话中：00:00:02");

    // Both flags are cleared before the BYE, so the fake stack reports no call while the service
    // handles it.
    rig.sip.active = rig.sip.talking = false;
    Sip(SNotifyMsg::e_call_remote_bye);
    EXPECT_TRUE(rig.media.Called("PlayBusyTone"));
    EXPECT_TRUE(dial.TimerRunning(DialController::kBusyToneTimer));
    EXPECT_FALSE(dial.TimerRunning(DialController::kDurationTimer));
    EXPECT_EQ(view.status, "空闲");
    ASSERT_EQ(rig.history.Records().size(), 1u);
    EXPECT_EQ(rig.history.Records()[0].number, "80000");
    EXPECT_EQ(view.strip, "number 80000") << "the number is offered for the phone book";
    // After the release, the call list is empty and CurrentLine falls back to 1, not the released
    // 1200.
    Sip(SNotifyMsg::e_line_released);
    EXPECT_TRUE(dial.Calls().empty());
    EXPECT_EQ(dial.CurrentLine(), 1);
    // The busy-tone timer stops itself on its one firing, and the last sound request becomes
    // "stop".
    rig.timers.Fire(DialController::kBusyToneTimer);
    EXPECT_FALSE(dial.TimerRunning(DialController::kBusyToneTimer));
    EXPECT_EQ(dial.LastSoundRequest(), "stop");
}

TEST_F(DialThroughPump, AFailedCallSaysWhyInTheStatusLine) {
    const struct {
        int code;
        const char* status;
        const char* announcement;
    } cases[] = {
        {402, "余额不足，请及时充值", "skin-4022"},
        {404, "被叫不可达，请按拨号规则检查号码格式", "skin-4024"},
        {408, "请求超时，请重拨", "skin-4027"},
        {487, "呼叫已取消", "skin-4028"},
        {519, "你无权呼叫此号码!", "skin-4030"},
        {486, "空闲", "skin-4020"},  // no text of its own: the line is idle again
    };
    // Each case runs a full dial, fail and release cycle. Releasing the line at the end of each
    // pass lets the next OnEnter start with no call left over.
    for (const auto& c : cases) {
        view.number = "80000";
        dial.OnEnter();
        rig.FinishAudio();
        Sip(SNotifyMsg::e_call_outgoing);
        // The fail code alone picks both the status text and the announcement; 486 has no text and
        // leaves the idle status.
        Sip(SNotifyMsg::e_call_fail, c.code);
        EXPECT_EQ(view.status, c.status) << c.code;
        EXPECT_EQ(dial.StatusText(), c.status) << c.code;
        EXPECT_EQ(dial.LastSoundRequest(), c.announcement) << c.code;
        EXPECT_FALSE(dial.TimerRunning(DialController::kNoAnswerTimer)) << c.code;
        Sip(SNotifyMsg::e_line_released);
    }
    EXPECT_TRUE(rig.history.Records().empty()) << "a call that never rang is not history";
}

TEST_F(DialThroughPump, AnIncomingCallWithoutAWindowIsShownByTheNextOne) {
    // Without a view, the service still keeps the status text and drives the frame, which selects
    // the dial page, comes to the front and shows a tray balloon.
    dial.AttachView(nullptr);
    rig.sip.incoming = rig.sip.active = true;
    Sip(SNotifyMsg::e_call_incoming, 0, 1300, "13900000001");
    EXPECT_EQ(dial.StatusText(), "13900000001 来电");
    EXPECT_EQ(frame.log, (std::vector<std::string>{"dial page", "front", "来电提醒|13900000001 来电"}));
    EXPECT_EQ(dial.LastSoundRequest(), "program-204 loop");
    FakeDialView later;
    // Attaching a view pushes the stored status into it, so a window shown mid-ring sees the
    // caller.
    dial.AttachView(&later);
    EXPECT_EQ(later.status, "13900000001 来电");
    // Answered before the new local audio port is ready: the answer waits for it.
    dial.OnDial();
    EXPECT_TRUE(rig.sip.commands.empty());
    rig.FinishAudio();
    ASSERT_EQ(rig.sip.CommandTypes(), std::vector<int>{SipCommand::e_cmd_accept_call});
    EXPECT_EQ(rig.sip.commands[0].param1, 1300);
    // `later` is a local that dies before the fixture's service, so it is detached first.
    dial.AttachView(nullptr);
}

// The worker's hand-over sits in rig.posted and outlives the service. Running it after reset sends
// no command and leaves rig.timers.fire cleared.
TEST(DialServiceLife, AWorkersHandOverAfterTheServiceIsGoneDoesNothing) {
    DialServiceRig rig;
    FakeDialView view;
    rig.service->AttachView(&view);
    view.number = "80000";
    rig.sip.registered = true;
    rig.service->OnDial();
    rig.service->AttachView(nullptr);
    rig.media.FinishPorts();  // the worker posts the ready port
    ASSERT_EQ(rig.posted.size(), 1u);
    rig.service.reset();
    rig.RunPosted();  // runs on the UI thread after the service went: nothing is sent
    EXPECT_TRUE(rig.sip.commands.empty());
    EXPECT_FALSE(rig.timers.fire) << "the timers no longer fire into the gone service";
}

TEST(DialServiceLife, TheMobileLinkTakesTheWebHostOnPort8080) {
    DialServiceRig rig;
    // Whatever the site's scheme and port, the link uses http, the site's host, port 8080 and
    // /PLM.jar; a bare host gets the same.
    for (const auto& [site, url] : {std::pair{"http://127.0.0.1:8085/", "http://127.0.0.1:8080/PLM.jar"},
                                    std::pair{"https://web.example:443", "http://web.example:8080/PLM.jar"},
                                    std::pair{"10.0.0.1", "http://10.0.0.1:8080/PLM.jar"}}) {
        rig.web.siteBase = site;
        EXPECT_EQ(rig.service->MobileDownloadUrl(), url) << site;
    }
}

// The UI thread's side of the mailbox: runs what is queued now.
void DrainOnce(CoreMailbox& mailbox) {
    // Every event counts as handled. Events that are not UiTask, and tasks with an empty run, are
    // dropped without effect.
    mailbox.Drain([](CoreEvent& e) {
        if (auto* task = std::get_if<UiTask>(&e); task && task->run) {
            task->run();
        }
        return true;
    });
}

// Drains until `done`, within a generous deadline.
bool DrainUntil(CoreMailbox& mailbox, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        DrainOnce(mailbox);
        // The 1 ms pause between drains gives the timer thread time to post.
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(MailboxTimersTest, ATimerRepeatsOnTheUiThreadUntilStoppedAndAStaleFiringDoesNothing) {
    CoreMailbox mailbox;
    // The mailbox is bound to this thread, the one that drains it; the handler checks that each
    // firing runs here.
    mailbox.BindOwnerThread();
    mailbox.SetWaker([] {});
    MailboxTimers timers([&](std::function<void()> work) { return mailbox.Post(UiTask{std::move(work)}); });
    std::vector<int> fired;
    const std::thread::id ui = std::this_thread::get_id();
    timers.SetHandler([&](int id) {
        EXPECT_EQ(std::this_thread::get_id(), ui);
        fired.push_back(id);
    });
    // Timer 204 has period 5, and at least three firings must arrive. Each is posted as a UiTask
    // and runs only when this thread drains.
    timers.Start(204, 5);
    ASSERT_TRUE(DrainUntil(mailbox, [&] { return fired.size() >= 3; }));
    EXPECT_TRUE(timers.Running(204));
    timers.Stop(204);
    EXPECT_FALSE(timers.Running(204));
    // A firing already queued when the timer stopped finds it gone.
    std::this_thread::sleep_for(20ms);
    const std::size_t seen = fired.size();
    DrainOnce(mailbox);
    EXPECT_EQ(fired.size(), seen);
    EXPECT_EQ(fired, std::vector<int>(seen, 204));
}

TEST(MailboxTimersTest, ABusyUiThreadFindsOneFiringPerTimerNotAPile) {
    CoreMailbox mailbox;
    mailbox.BindOwnerThread();
    mailbox.SetWaker([] {});
    MailboxTimers timers([&](std::function<void()> work) { return mailbox.Post(UiTask{std::move(work)}); });
    int fired = 0;
    timers.SetHandler([&](int) { ++fired; });
    timers.Start(100, 1);
    timers.Start(209, 1);
    // The mailbox is not drained for about a hundred periods, yet each timer has at most one
    // firing queued, so at most two are pending.
    std::this_thread::sleep_for(100ms);  // the UI thread is busy for a hundred periods
    EXPECT_LE(mailbox.Pending(), 2u);
    EXPECT_TRUE(DrainUntil(mailbox, [&] { return fired >= 2; }));
    // With the handler cleared, any firing run before the timers are destroyed calls nothing that
    // refers to `fired`.
    timers.SetHandler(nullptr);
}

TEST(DialVideoPictureTest, FramesFromAStreamingThreadBringOneRepaintAtATimeAndNoneAfterTheWindow) {
    CoreMailbox mailbox;
    mailbox.BindOwnerThread();
    mailbox.SetWaker([] {});
    const auto post = [&](std::function<void()> work) { return mailbox.Post(UiTask{std::move(work)}); };
    int repaints = 0;
    auto picture = std::make_unique<DialVideoPicture>(post, [&] { ++repaints; });
    // The streaming thread reaches the picture only through the shared VideoPicture found by its
    // handle, as a video source would.
    const std::shared_ptr<VideoPicture> target = VideoPicture::FromHandle(picture->Handle());
    ASSERT_TRUE(target);
    std::thread streaming([&] {
        for (int i = 0; i < 50; ++i) {
            // Every byte of frame i is set to i, so the kept frame's first byte tells which frame
            // it was.
            target->Present(VideoFrame{2, 1, std::vector<uint8_t>(8, static_cast<uint8_t>(i))});
        }
    });
    // The join comes before the Pending check, so all fifty Present calls have finished and still
    // only one repaint is queued.
    streaming.join();
    EXPECT_EQ(mailbox.Pending(), 1u) << "fifty frames, one repaint waiting";
    ASSERT_TRUE(DrainUntil(mailbox, [&] { return repaints == 1; }));
    ASSERT_TRUE(picture->Latest().has_value());
    EXPECT_EQ(picture->Latest()->pixels[0], 49);
    // After the drain, a new frame queues a repaint again.
    target->Present(VideoFrame{2, 1, std::vector<uint8_t>(8, 0)});
    EXPECT_EQ(mailbox.Pending(), 1u);
    // Destroying the picture while its repaint is still queued makes that task do nothing when
    // drained, so repaints stays 1.
    picture.reset();  // the window goes with a repaint still queued
    DrainOnce(mailbox);
    EXPECT_EQ(mailbox.Pending(), 0u);
    EXPECT_EQ(repaints, 1);
}

}  // namespace
