// The SIP event pump: what reaches the mailbox from the stack's threads, the call list it keeps
// and what it dispatches on the UI thread (the registration events to the registration service).
#include "core/SipEventPump.h"

#include "core/registration/RegistrationService.h"
#include "tests/core/RegistrationFakes.h"

#include <atomic>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

using ::testing::ElementsAre;

// A dial panel that keeps a call list the way the real one does and records its handlers.
class FakePanel : public DialPanelEvents {
public:
    void AddCall(const SCallStruct& e) override {
        if (e.text.empty() ||
            std::any_of(calls.begin(), calls.end(), [&](auto& c) { return c.lineId == e.lineId; })) {
            return;
        }
        calls.push_back(e);
        if (currentLine < 1111) {
            currentLine = e.lineId;
        }
    }
    int RemoveCall(int lineId) override {
        auto it = std::find_if(calls.begin(), calls.end(), [&](auto& c) { return c.lineId == lineId; });
        if (it == calls.end()) {
            return 1;
        }
        calls.erase(it);
        return calls.empty() ? 1 : calls.front().lineId;
    }
    int GetCurrentLine() const override { return currentLine; }
    void SetCurrentLine(int id) override { currentLine = id; }
    int GetNoAckLine() const override { return noAckLine; }
    void SetNoAckLine(int id) override { noAckLine = id; }
    void OnIncomingCall() override { log.push_back("incoming"); }
    void OnRemoteRinging() override { log.push_back("ringing"); }
    void OnCallFailed(int code) override { log.push_back("failed " + std::to_string(code)); }
    void OnCallConnected() override { log.push_back("connected"); }
    void OnRemoteBye() override { log.push_back("bye"); }
    void OnCallEnded() override { log.push_back("ended"); }
    void StartMedia() override { log.push_back("media"); }
    void StopTones() override { log.push_back("tones off"); }
    void EndCall(int reason) override {
        log.push_back("end " + std::to_string(reason) + " line " + std::to_string(currentLine));
    }
    void SetCallModeButton(bool) override {}
    void ShowLowBalanceOffer() override {}
    void DialNumber(const std::string&) override {}
    void ShowDialRules() override {}
    void InitAudio(int, int) override {}
    void HideDialedNumberList() override {}

    std::vector<SCallStruct> calls;
    int currentLine = 0;
    int noAckLine = 0;
    std::vector<std::string> log;
};

class FakeActions : public SipPumpActions {
public:
    void StartEarlyMedia() override { log.push_back("early media"); }

    std::vector<std::string> log;
};

SNotifyMsg Msg(int type, int code = 0, int line = 0, const char* text = "") {
    SNotifyMsg m;
    m.type = type;
    m.code = code;
    m.lineId = line;
    m.SetText(text);
    return m;
}

struct PumpFixture : ::testing::Test {
    PumpFixture() {
        mailbox.SetWaker([this] { ++posted; });
        pump.SetActions(&actions);
        pump.SetDialPanel(&panel);
        pump.SetRegistration(&registration);
        registration.SetView(&view);
        view.clock = &clock;
    }
    void Queue(const SNotifyMsg& m) { ASSERT_EQ(pump.QueueSipNotify(m), 0); }
    // The UI thread is woken and drains the mailbox.
    void Deliver() {
        mailbox.Drain([this](CoreEvent& e) { return pump.Handle(std::get<SNotifyMsg>(e)); });
    }

    std::atomic<int> posted{0};
    CoreMailbox mailbox;
    FakePanel panel;
    FakeActions actions;
    ManualSipClock clock;
    regtest::FakeEngines sip;
    regtest::FakeView view;
    PreferenceSetting settings;
    RegistrationService registration{sip, settings, clock};
    SipEventPump pump{mailbox};
};

TEST_F(PumpFixture, EventsWithoutAWindowAreDroppedAndNothingIsListed) {
    mailbox.SetWaker(nullptr);
    EXPECT_EQ(pump.QueueSipNotify(Msg(SNotifyMsg::e_call_incoming, 0, 1200, "13800000001")), -1);
    EXPECT_EQ(mailbox.Pending(), 0u);
    Deliver();
    EXPECT_TRUE(panel.calls.empty());
}

TEST_F(PumpFixture, StoppingAnswersLeaveTheRestForTheNextMessage) {
    struct Case {
        int code;
        const char* action;
    };
    bool first = true;
    for (const Case c : {Case{423, "register"}, Case{888, "stop"}, Case{401, "register auth"}}) {
        sip.Take();
        view.Take();
        Queue(Msg(SNotifyMsg::e_reg_fail, c.code));
        Queue(Msg(SNotifyMsg::e_unreg_ok));
        Queue(Msg(SNotifyMsg::e_reg_ok));
        const int wakes = posted;
        Deliver();
        ASSERT_FALSE(sip.log.empty()) << c.code;
        EXPECT_EQ(sip.log.back(), c.action) << c.code;
        EXPECT_EQ(mailbox.Pending(), 2u) << c.code;
        EXPECT_EQ(posted, wakes + 1) << "the rest wakes the UI thread again";
        Deliver();
        EXPECT_EQ(view.log.back(), first ? "registered first" : "registered") << c.code;
        EXPECT_EQ(mailbox.Pending(), 0u);
        first = false;
    }
}

TEST_F(PumpFixture, OtherRegistrationFailuresGoToTheRegistrationAndTheDrainGoesOn) {
    Queue(Msg(SNotifyMsg::e_reg_fail, 403));
    Queue(Msg(SNotifyMsg::e_unreg_fail, 401));
    Deliver();
    EXPECT_THAT(view.log, ElementsAre("failed 403"));
    EXPECT_THAT(sip.log, ElementsAre("deregister auth"));
}

TEST_F(PumpFixture, UnansweredRefreshDuringACallWaitsUntilTheCallHasEnded) {
    sip.callUp = true;
    Queue(Msg(SNotifyMsg::e_reg_fail, 888));
    Deliver();
    EXPECT_TRUE(registration.RecoveryPending());
    Queue(Msg(SNotifyMsg::e_call_connected, 0, 1200, "10002"));
    Deliver();
    EXPECT_TRUE(registration.RecoveryPending());
    EXPECT_THAT(view.log, ElementsAre());
    sip.callUp = false;
    Queue(Msg(SNotifyMsg::e_call_end_ok, 0, 1200, "10002"));
    Deliver();
    EXPECT_THAT(view.log, ElementsAre("retry"));
    EXPECT_FALSE(registration.RecoveryPending());
    EXPECT_THAT(panel.log, ElementsAre("connected", "ended"));
}

TEST_F(PumpFixture, TheCallListIsKeptOnlyForCallEventsAndOnlyOnTheUiThread) {
    Queue(Msg(SNotifyMsg::e_reg_ok, 0, 1, "10001"));
    Queue(Msg(SNotifyMsg::e_reg_fail, 401, 1, "10001"));
    Queue(Msg(SNotifyMsg::e_msg_ok, 0, 1300, "10001"));
    Queue(Msg(SNotifyMsg::e_call_outgoing, 0, 1200, "10002"));
    Queue(Msg(SNotifyMsg::e_call_acked, 0, 1201, "10003"));
    Queue(Msg(SNotifyMsg::e_call_acked, 0, 1202, ""));
    EXPECT_TRUE(panel.calls.empty()) << "posting alone changes no UI state";
    while (mailbox.Pending() > 0) {
        Deliver();
    }
    ASSERT_EQ(panel.calls.size(), 2u);
    EXPECT_EQ(panel.currentLine, 1200);
    Queue(Msg(SNotifyMsg::e_line_released, 0, 1200, ""));
    Deliver();
    EXPECT_EQ(panel.currentLine, 1201);
    panel.log.clear();
    Queue(Msg(SNotifyMsg::e_call_no_ack, 0, 1201, ""));
    Deliver();
    EXPECT_EQ(panel.noAckLine, 1201);
    // The unacknowledged line is ended as the current line, then taken off the list.
    EXPECT_THAT(panel.log, ElementsAre("end 0 line 1201"));
    EXPECT_TRUE(panel.calls.empty());
    EXPECT_EQ(panel.currentLine, 1);
}

TEST_F(PumpFixture, CallEventsReachTheirHandlers) {
    const std::pair<int, const char*> table[] = {
        {SNotifyMsg::e_call_incoming, "incoming"}, {SNotifyMsg::e_call_ringing, "ringing"},
        {SNotifyMsg::e_call_fail, "failed 486"},   {SNotifyMsg::e_call_connected, "connected"},
        {SNotifyMsg::e_call_remote_bye, "bye"},    {SNotifyMsg::e_call_modify, "media"},
        {SNotifyMsg::e_call_end_ok, "ended"},      {SNotifyMsg::e_call_early_media, "tones off"},
    };
    for (const auto& [type, expected] : table) {
        panel.log.clear();
        Queue(Msg(type, 486, 1200, "10002"));
        Deliver();
        ASSERT_EQ(panel.log.size(), 1u) << type;
        EXPECT_EQ(panel.log[0], expected) << type;
    }
    EXPECT_EQ(actions.log.back(), "early media");
}

TEST_F(PumpFixture, EventsFromManyThreadsLoseNothingAndWakeTheUiOncePerStretch) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 250; ++i) {
                pump.QueueSipNotify(Msg(SNotifyMsg::e_call_ringing, 0, 1112 + t * 1000 + i, "1"));
            }
        });
    }
    int drained = 0;
    while (drained < 1000) {
        const std::size_t before = panel.log.size();
        Deliver();
        drained += static_cast<int>(panel.log.size() - before);
        std::this_thread::yield();
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_GE(posted, 1);
    EXPECT_LE(posted, 1000);
    EXPECT_EQ(panel.calls.size(), 1000u);
}

}  // namespace
