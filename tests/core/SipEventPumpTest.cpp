// The SIP event pump: what reaches the mailbox from the stack's threads, and what it dispatches on
// the UI thread: the registration events to the registration service, calls to the dial service (a
// real one over fake engines), which keeps the call list.
#include "core/SipEventPump.h"

#include "core/registration/RegistrationService.h"
#include "tests/core/RegistrationFakes.h"

#include <atomic>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/core/DialServiceRig.h"

namespace {

using ::testing::ElementsAre;

// Wires one mailbox, the pump, the dial service from DialServiceRig and a registration service
// over the recording SIP stack and window. Members initialise in declaration order, so rig comes
// before dial, which binds to it, and mailbox comes before pump.
struct PumpFixture : ::testing::Test {
    PumpFixture() {
        // Counts wake-ups instead of waking a real UI thread, so tests can check how many
        // stretches of posts woke it.
        mailbox.SetWaker([this] { ++posted; });
        pump.SetDialService(rig.service.get());
        pump.SetRegistration(&registration);
        registration.SetView(&view);
        // The window arms alarms at this clock's time, so it must be set before any registration
        // event arms one.
        view.clock = &clock;
    }
    // A return of 0 means the event reached the mailbox;
    // EventsWithoutAWindowAreDroppedAndNothingIsListed shows -1 when no waker is set.
    void Queue(const SNotifyMsg& m) { ASSERT_EQ(pump.QueueSipNotify(m), 0); }
    // The UI thread is woken and drains the mailbox.
    void Deliver() {
        // The pump's bool result decides whether the drain continues, so a false leaves the later
        // events pending for another Deliver.
        mailbox.Drain([this](CoreEvent& e) { return pump.Handle(std::get<SNotifyMsg>(e)); });
    }

    // Atomic because the waker can run on the stack threads in
    // EventsFromManyThreadsLoseNothingAndWakeTheUiOncePerStretch.
    std::atomic<int> posted{0};
    CoreMailbox mailbox;
    DialServiceRig rig;
    const DialService& dial = *rig.service;
    ManualSipClock clock;
    regtest::FakeEngines sip;
    regtest::FakeView view;
    PreferenceSetting settings;
    RegistrationService registration{sip, settings, clock};
    SipEventPump pump{mailbox};
};

// With no waker the event is refused at once and never queued, so a drain finds nothing to list.
TEST_F(PumpFixture, EventsWithoutAWindowAreDroppedAndNothingIsListed) {
    mailbox.SetWaker(nullptr);
    EXPECT_EQ(pump.QueueSipNotify(StackEvent(SNotifyMsg::e_call_incoming, 0, 1200, "13800000001")), -1);
    EXPECT_EQ(mailbox.Pending(), 0u);
    Deliver();
    EXPECT_TRUE(dial.Calls().empty());
}

// One fixture serves all three cases, so state carries over: the 423 case registers first, and the
// 401 case's 200 is therefore reported as "registered", not "registered first".
TEST_F(PumpFixture, StoppingAnswersLeaveTheRestForTheNextMessage) {
    struct Case {
        int code;
        const char* action;
        const char* shownAfterTheRest;
    };
    // After a 888 the SIP module is stopped for its restart: the queued 200 answers the old module's
    // REGISTER and waits for the restart's own registration.
    for (const Case c : {Case{423, "register", "registered first"}, Case{401, "register auth", "registered"},
                         Case{888, "stop", "retry"}}) {
        sip.Take();
        view.Take();
        Queue(StackEvent(SNotifyMsg::e_reg_fail, c.code));
        Queue(StackEvent(SNotifyMsg::e_unreg_ok));
        Queue(StackEvent(SNotifyMsg::e_reg_ok));
        // Taken before the drain, so the single extra wake counted below is the one made for the
        // events left behind.
        const int wakes = posted;
        Deliver();
        ASSERT_FALSE(sip.log.empty()) << c.code;
        EXPECT_EQ(sip.log.back(), c.action) << c.code;
        // The stopping answer is handled, and the unreg_ok and reg_ok behind it stay queued.
        EXPECT_EQ(mailbox.Pending(), 2u) << c.code;
        EXPECT_EQ(posted, wakes + 1) << "the rest wakes the UI thread again";
        Deliver();
        EXPECT_EQ(view.log.back(), c.shownAfterTheRest) << c.code;
        EXPECT_EQ(mailbox.Pending(), 0u);
    }
}

// A 403 is reported to the window, the drain continues, and the deregistration's 401 is answered
// with credentials in the same Deliver.
TEST_F(PumpFixture, OtherRegistrationFailuresGoToTheRegistrationAndTheDrainGoesOn) {
    Queue(StackEvent(SNotifyMsg::e_reg_fail, 403));
    Queue(StackEvent(SNotifyMsg::e_unreg_fail, 401));
    Deliver();
    EXPECT_THAT(view.log, ElementsAre("failed 403"));
    EXPECT_THAT(sip.log, ElementsAre("deregister auth"));
}

// The 888 arrives while a line is active, so the restart is held back: the connected call does not
// release it, and only the call's end does.
TEST_F(PumpFixture, UnansweredRefreshDuringACallWaitsUntilTheCallHasEnded) {
    sip.callUp = true;
    Queue(StackEvent(SNotifyMsg::e_reg_fail, 888));
    Deliver();
    EXPECT_TRUE(registration.RecoveryPending());
    Queue(StackEvent(SNotifyMsg::e_call_connected, 0, 1200, "10000002"));
    Deliver();
    EXPECT_TRUE(registration.RecoveryPending());
    EXPECT_THAT(view.log, ElementsAre());
    // The same event stream still drives the dial service while the registration waits.
    EXPECT_EQ(dial.StatusText(), "通话中") << "the call's events still reach the dial service";
    sip.callUp = false;
    Queue(StackEvent(SNotifyMsg::e_call_end_ok, 0, 1200, "10000002"));
    Deliver();
    EXPECT_THAT(view.log, ElementsAre("retry"));
    EXPECT_FALSE(registration.RecoveryPending());
    EXPECT_TRUE(rig.media.Called("StopAllMedia"));
}

// Of the six events only the outgoing call on 1200 and the acked call on 1201 end up listed; the
// registration events, the message and the acked event with an empty number add nothing.
TEST_F(PumpFixture, TheCallListIsKeptOnlyForCallEventsAndOnlyOnTheUiThread) {
    Queue(StackEvent(SNotifyMsg::e_reg_ok, 0, 1, "10000001"));
    Queue(StackEvent(SNotifyMsg::e_reg_fail, 401, 1, "10000001"));
    Queue(StackEvent(SNotifyMsg::e_msg_ok, 0, 1300, "10000001"));
    Queue(StackEvent(SNotifyMsg::e_call_outgoing, 0, 1200, "10000002"));
    Queue(StackEvent(SNotifyMsg::e_call_acked, 0, 1201, "10000003"));
    Queue(StackEvent(SNotifyMsg::e_call_acked, 0, 1202, ""));
    EXPECT_TRUE(dial.Calls().empty()) << "posting alone changes no UI state";
    // A 401 stops a drain early, so delivery repeats until the mailbox is empty.
    while (mailbox.Pending() > 0) {
        Deliver();
    }
    ASSERT_EQ(dial.Calls().size(), 2u);
    EXPECT_EQ(dial.CurrentLine(), 1200);
    Queue(StackEvent(SNotifyMsg::e_line_released, 0, 1200, ""));
    Deliver();
    EXPECT_EQ(dial.CurrentLine(), 1201);
    // The unacknowledged line is ended as the current line (hung up without a status), then taken
    // off the list.
    rig.sip.active = true;
    rig.sip.activeLine = 1201;
    Queue(StackEvent(SNotifyMsg::e_call_no_ack, 0, 1201, ""));
    Deliver();
    ASSERT_EQ(rig.sip.commands.size(), 1u);
    EXPECT_EQ(rig.sip.commands[0].type, SipCommand::e_cmd_hang_up);
    EXPECT_EQ(rig.sip.commands[0].param1, 0);
    EXPECT_EQ(rig.sip.commands[0].param2, 1201);
    EXPECT_TRUE(dial.Calls().empty());
    EXPECT_EQ(dial.CurrentLine(), 1);
}

TEST_F(PumpFixture, CallEventsReachTheDialService) {
    const struct {
        int type;
        std::function<bool(DialServiceRig&)> reached;
        const char* what;
    } table[] = {
        {SNotifyMsg::e_call_incoming,
         [](DialServiceRig& r) { return r.service->StatusText() == "13900000001 来电"; },
         "the caller is shown"},
        {SNotifyMsg::e_call_ringing,
         [](DialServiceRig& r) { return r.service->LastSoundRequest() == "program-203 loop"; }, "ringback"},
        {SNotifyMsg::e_call_fail,
         [](DialServiceRig& r) { return r.service->LastSoundRequest() == "skin-4020"; }, "announcement"},
        {SNotifyMsg::e_call_connected, [](DialServiceRig& r) { return r.service->StatusText() == "通话中"; },
         "talking"},
        {SNotifyMsg::e_call_remote_bye, [](DialServiceRig& r) { return r.media.Called("PlayBusyTone"); },
         "busy tone"},
        {SNotifyMsg::e_call_modify, [](DialServiceRig& r) { return r.media.Called("StartMedia"); }, "media"},
        {SNotifyMsg::e_call_early_media,
         [](DialServiceRig& r) { return r.media.Called("StopFilePlay") && r.media.Called("StartMedia"); },
         "our tones give way to the peer's"},
        {SNotifyMsg::e_call_end_ok, [](DialServiceRig& r) { return r.media.Called("StopAllMedia"); },
         "media stopped"},
    };
    // The media log is cleared for each row so a row's check sees only what its own event caused.
    for (const auto& row : table) {
        rig.media.calls.clear();
        Queue(StackEvent(row.type, 486, 1200, "10000002"));
        Deliver();
        EXPECT_TRUE(row.reached(rig)) << row.type << ": " << row.what;
    }
}

TEST_F(PumpFixture, EventsFromManyThreadsLoseNothingAndWakeTheUiOncePerStretch) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 250; ++i) {
                pump.QueueSipNotify(StackEvent(SNotifyMsg::e_call_ringing, 0, 1112 + t * 1000 + i, "1"));
            }
        });
    }
    // The 60-second deadline makes a lost event fail the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (dial.Calls().size() < 1000 && std::chrono::steady_clock::now() < deadline) {
        Deliver();
        std::this_thread::yield();
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_GE(posted, 1);
    // At least one wake is needed for any delivery, and there is never more than one wake per
    // posted event.
    EXPECT_LE(posted, 1000);
    EXPECT_EQ(dial.Calls().size(), 1000u);
}

}  // namespace
