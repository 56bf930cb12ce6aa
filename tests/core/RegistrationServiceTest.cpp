// The registration service's rules, on a recording SIP stack and window and a hand-driven clock:
// the answers to a REGISTER, the refresh and keep-alive timing, and the rotation through local
// addresses and servers while the registrar is silent.
#include "core/registration/RegistrationService.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/core/RegistrationFakes.h"

namespace {

using regtest::FakeEngines;
using regtest::FakeView;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int k888 = SNotifyMsg::e_code_register_timeout;

// The service with its stack, window and clock; alarms ring as the clock passes them.
struct Rig {
    Rig() {
        view.clock = &clock;
        service.SetView(&view);
        settings.UserName = "10001";
        settings.LocalSipPort = 5062;
        settings.SetSipServerAddress("127.0.0.1:5060");
        service.SetSipServers("127.0.0.1:5060", "127.0.0.2:5070");
    }

    bool Event(int type, int code = 0) {
        SNotifyMsg m;
        m.type = type;
        m.code = code;
        const bool next = service.OnSipEvent(m);
        service.AfterSipEvent();
        return next;
    }
    // Registered as the stack reports it.
    void Registered() {
        sip.state = 1;
        Event(SNotifyMsg::e_reg_ok);
    }
    // The clock moves on by ms; each alarm that falls due on the way rings at its time.
    void Advance(std::int64_t ms) {
        const std::int64_t target = clock.NowMs() + ms;
        for (;;) {
            auto next = std::min_element(view.armed.begin(), view.armed.end(),
                                         [](auto& a, auto& b) { return a.second < b.second; });
            if (next == view.armed.end() || next->second > target) {
                break;
            }
            const RegistrationTimer timer = next->first;
            clock.Advance(std::max<std::int64_t>(0, next->second - clock.NowMs()));
            view.armed.erase(next);
            service.OnTimer(timer);
        }
        clock.Advance(target - clock.NowMs());
    }
    bool Armed(RegistrationTimer timer) const { return view.armed.count(timer) != 0; }
    std::int64_t DueIn(RegistrationTimer timer) const { return view.armed.at(timer) - clock.NowMs(); }

    ManualSipClock clock;
    FakeEngines sip;
    FakeView view;
    PreferenceSetting settings;
    RegistrationService service{sip, settings, clock};
};

TEST(RegistrationService, AnswersToRegisterAndDeregisterByType) {
    struct Case {
        const char* what;
        int type;
        int code;
        bool loginWaiting;
        bool drainGoesOn;
        std::vector<std::string> stack;
        std::vector<std::string> window;
        bool refreshArmed;  // only a registration keeps the refresh going
    };
    const Case cases[] = {
        {"423 takes the server's minimum expiry",
         SNotifyMsg::e_reg_fail,
         423,
         false,
         false,
         {"expires 600", "register"},
         {},
         false},
        {"a refusal goes to the diagnosis",
         SNotifyMsg::e_reg_fail,
         403,
         false,
         true,
         {},
         {"failed 403"},
         false},
        {"a refusal during a login goes to the user",
         SNotifyMsg::e_reg_fail,
         403,
         true,
         true,
         {},
         {"failed 403 (login)"},
         false},
        {"a registration after the first is not the first",
         SNotifyMsg::e_reg_ok,
         0,
         true,
         true,
         {},
         {"registered"},
         true},
        {"a deregistration's challenge is answered",
         SNotifyMsg::e_unreg_fail,
         401,
         false,
         true,
         {"deregister auth"},
         {},
         false},
        {"another deregistration failure changes nothing",
         SNotifyMsg::e_unreg_fail,
         500,
         false,
         true,
         {},
         {},
         false},
        {"deregistered", SNotifyMsg::e_unreg_ok, 0, false, true, {}, {}, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.sip.minExpires = 600;
        rig.Registered();
        rig.view.Take();
        rig.sip.Take();
        rig.service.SetLoginWaiting(c.loginWaiting);
        EXPECT_EQ(rig.Event(c.type, c.code), c.drainGoesOn) << c.what;
        EXPECT_EQ(rig.sip.Take(), c.stack) << c.what;
        EXPECT_EQ(rig.view.Take(), c.window) << c.what;
        EXPECT_EQ(rig.Armed(RegistrationTimer::kRefresh), c.refreshArmed) << c.what;
        EXPECT_FALSE(rig.service.LoginWaiting()) << c.what << ": the login's outcome was told";
    }
}

TEST(RegistrationService, FiveChallengesInARowAreAnsweredFourTimesThenTheCountStartsAgain) {
    Rig rig;
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(rig.Event(SNotifyMsg::e_reg_fail, 401));
    }
    EXPECT_THAT(rig.sip.Take(),
                ElementsAre("register auth", "register auth", "register auth", "register auth"));
    EXPECT_THAT(rig.view.Take(), ElementsAre("failed 401"));
    EXPECT_EQ(rig.service.CredentialRetries(), 0);
    rig.Event(SNotifyMsg::e_reg_fail, 401);
    EXPECT_EQ(rig.service.CredentialRetries(), 1);
    rig.Registered();
    EXPECT_EQ(rig.service.CredentialRetries(), 0);
    EXPECT_FALSE(rig.sip.authorize) << "credentials go only on the repeated REGISTER";
}

TEST(RegistrationService, TheRefreshPeriodIsTheClampedExpiryLessFiveSeconds) {
    const std::pair<int, int> table[] = {{5, 5000},     {10, 5000},      {60, 55000},
                                         {360, 355000}, {7200, 7195000}, {100000, 7195000}};
    for (const auto& [expires, period] : table) {
        EXPECT_EQ(RegistrationService::RefreshPeriodMs(expires), period) << expires;
    }
}

TEST(RegistrationService, RefreshAndKeepAliveRingOnTheStacksClock) {
    Rig rig;
    rig.settings.StunMapped = true;
    rig.sip.expires = 60;
    rig.Registered();
    rig.sip.Take();
    EXPECT_EQ(rig.DueIn(RegistrationTimer::kRefresh), 55000);
    EXPECT_EQ(rig.DueIn(RegistrationTimer::kKeepAlive), 50000);

    // An alarm that rings early does nothing but wait for the rest.
    rig.clock.Advance(30000);
    rig.service.OnTimer(RegistrationTimer::kRefresh);
    EXPECT_THAT(rig.sip.Take(), IsEmpty());
    EXPECT_EQ(rig.DueIn(RegistrationTimer::kRefresh), 25000);

    rig.Advance(19999);
    EXPECT_THAT(rig.sip.Take(), IsEmpty());
    rig.Advance(1);  // 50 s: the NAT keep-alive, and a refresh while registered
    EXPECT_THAT(rig.sip.Take(), ElementsAre("keep-alive", "reset", "register"));
    rig.Advance(5000);  // 55 s: the refresh
    EXPECT_THAT(rig.sip.Take(), ElementsAre("reset", "register"));
    rig.sip.state = 2;  // the refresh is still unanswered at the next keep-alive
    rig.Advance(45000);
    EXPECT_THAT(rig.sip.Take(), ElementsAre("keep-alive"));
    rig.settings.StunMapped = false;
    rig.sip.state = 1;
    rig.Advance(50000);  // the refresh at 110 s; at 150 s no mapping to keep, but a refresh
    EXPECT_THAT(rig.sip.Take(), ElementsAre("reset", "register", "reset", "register"));

    rig.Event(SNotifyMsg::e_reg_fail, 403);
    rig.sip.state = 0;
    EXPECT_FALSE(rig.Armed(RegistrationTimer::kRefresh));
    rig.Advance(200000);
    EXPECT_THAT(rig.sip.Take(), IsEmpty()) << "no refresh after a refusal, and nothing to keep alive";
}

TEST(RegistrationService, AnUnansweredRegisterRestartsTheModuleOnTheNextAddressASecondLater) {
    Rig rig;
    EXPECT_FALSE(rig.Event(SNotifyMsg::e_reg_fail, k888));
    EXPECT_THAT(rig.view.Take(), ElementsAre("retry"));
    EXPECT_THAT(rig.sip.Take(), ElementsAre("listen 10.0.0.10:5062", "stop"));
    rig.Advance(999);
    EXPECT_THAT(rig.sip.Take(), IsEmpty());
    rig.Advance(1);
    EXPECT_THAT(rig.sip.Take(), ElementsAre("start", "account 10001", "reset", "register"));
    EXPECT_FALSE(rig.Armed(RegistrationTimer::kRestart));
}

// The registrar goes silent for a long time after the user was registered: the service keeps
// going through the local addresses and both servers, tells the diagnosis once, and pauses
// between rounds, until the registrar answers again.
TEST(RegistrationService, ALongOutageKeepsRotatingAddressesAndServersUntilTheRegistrarAnswers) {
    Rig rig;
    rig.Registered();
    rig.view.Take();
    std::vector<std::string> servers;  // the server of each REGISTER of the outage
    std::vector<std::int64_t> pauses;  // how long each restart waited
    for (int i = 0; i < 24; ++i) {
        rig.sip.state = 2;
        ASSERT_FALSE(rig.Event(SNotifyMsg::e_reg_fail, k888));
        ASSERT_TRUE(rig.Armed(RegistrationTimer::kRestart)) << "888 number " << i + 1 << " gave up";
        pauses.push_back(rig.DueIn(RegistrationTimer::kRestart));
        rig.sip.Take();
        rig.Advance(rig.DueIn(RegistrationTimer::kRestart));
        ASSERT_THAT(rig.sip.Take(), ElementsAre("start", "account 10001", "reset", "register"));
        servers.push_back(rig.settings.SipServerIp);
    }
    // Two local addresses: the first server once more on the second address, then each server on
    // both addresses in turn.
    for (std::size_t i = 0; i < servers.size(); ++i) {
        EXPECT_EQ(servers[i], ((i + 1) / 2) % 2 == 0 ? "127.0.0.1" : "127.0.0.2") << "REGISTER " << i + 1;
    }
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        const bool roundEnds = i >= 3 && i % 2 == 1;
        EXPECT_EQ(pauses[i],
                  roundEnds ? RegistrationService::kOutageRoundPauseMs : RegistrationService::kRestartPauseMs)
            << "restart " << i + 1;
    }
    EXPECT_EQ(rig.service.OutageRounds(), 11);
    const std::vector<std::string> shown = rig.view.Take();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "failed 888"), 1) << "the diagnosis is told once";
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "failed 888 (login)"), 0);

    rig.Registered();
    EXPECT_THAT(rig.view.Take(), ElementsAre("registered"));
    EXPECT_EQ(rig.service.OutageRounds(), 0);
    EXPECT_TRUE(rig.Armed(RegistrationTimer::kRefresh));
    // The next outage starts its rotation from the beginning.
    rig.Event(SNotifyMsg::e_reg_fail, k888);
    rig.Advance(RegistrationService::kRestartPauseMs);
    rig.Event(SNotifyMsg::e_reg_fail, k888);
    EXPECT_THAT(rig.view.Take(), ElementsAre("retry", "retry other server"));
}

// A user waiting at the login dialog is told once both servers went unanswered; a second login
// of the run gets the whole rotation again, not a give-up after its first wrap.
TEST(RegistrationService, ALoginIsToldAfterBothServersAndTheNextLoginRotatesAfresh) {
    Rig rig;  // one run of the program
    for (int login = 0; login < 2; ++login) {
        SCOPED_TRACE(login == 0 ? "first login" : "second login");
        rig.service.BeginLogin();
        rig.service.SetLoginWaiting(true);
        rig.view.Take();
        for (int i = 0; i < 4; ++i) {
            rig.Event(SNotifyMsg::e_reg_fail, k888);
            rig.Advance(RegistrationService::kRestartPauseMs);
        }
        EXPECT_THAT(rig.view.Take(),
                    ElementsAre("retry", "retry other server", "retry", "failed 888 (login)"));
        EXPECT_FALSE(rig.Armed(RegistrationTimer::kRestart)) << "the user decides what next";
        EXPECT_FALSE(rig.service.LoginWaiting());
    }
}

TEST(RegistrationService, AnUnansweredRefreshDuringACallWaitsUntilTheCallHasEnded) {
    Rig rig;
    rig.Registered();
    rig.sip.Take();
    rig.view.Take();
    rig.sip.callUp = true;
    rig.Event(SNotifyMsg::e_reg_fail, k888);
    EXPECT_TRUE(rig.service.RecoveryPending());
    rig.Event(SNotifyMsg::e_call_connected);
    EXPECT_THAT(rig.sip.Take(), IsEmpty()) << "nothing restarts under a call";
    EXPECT_THAT(rig.view.Take(), IsEmpty());
    rig.sip.callUp = false;
    rig.Event(SNotifyMsg::e_call_end_ok);
    EXPECT_FALSE(rig.service.RecoveryPending());
    EXPECT_THAT(rig.view.Take(), ElementsAre("retry"));
    EXPECT_THAT(rig.sip.Take(), ElementsAre("listen 10.0.0.10:5062", "stop"));
}

// The registrar goes silent during a call, and the call's refresh goes unanswered (888): the
// recovery waits for the call. Whatever order the call's end, the alarms and the registrar's
// queued answers come in, nothing restarts under the call, the stack is never registered on a
// stopped SIP module, and once the registrar answers the program is registered on a running one.
TEST(RegistrationService, AnOutageDuringACallEndsRegisteredOnARunningModuleWhateverTheOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        std::vector<std::string> window;  // what the user was shown on the way
    };
    const Case cases[] = {
        {"hang-up, the BYE answered", {"hang up", "call ended", "registrar back"}, {"retry", "registered"}},
        {"hang-up, the BYE unanswered: no event comes",
         {"hang up", "a second", "registrar back"},
         {"retry", "registered"}},
        {"the registrar answers at once: its challenge and 200 behind the held-back recovery",
         {"hang up", "401", "200"},
         {"registered"}},
        {"a challenge and a 200 queued from before the recovery's stop",
         {"hang up", "a second", "401", "200", "registrar back"},
         {"retry", "registered"}},
        {"a 200 behind the recovery in the same drain",
         {"hang up", "call ended", "200", "registrar back"},
         {"retry", "registered"}},
        {"the registrar answers during the call",
         {"401", "200", "a second", "hang up", "a second"},
         {"registered"}},
        {"the call goes on for a while",
         {"a minute", "hang up", "a second", "registrar back"},
         {"retry", "registered"}},
        // A round over both servers went unanswered: the next restart waits a round's pause, but a
        // 200 queued from before its stop brings it forward.
        {"a 200 in a round's pause",
         {"hang up", "a second", "restart", "888", "restart", "888", "restart", "888", "200", "a second",
          "running", "registrar back"},
         {"retry", "retry other server", "retry", "failed 888", "retry other server", "registered"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.sip.likeTheStack = true;
        rig.Registered();
        rig.view.Take();
        rig.sip.callUp = true;
        rig.sip.state = 2;  // the refresh went out, and nothing came back
        rig.Event(SNotifyMsg::e_reg_fail, k888);
        ASSERT_TRUE(rig.service.RecoveryPending());
        for (const std::string& step : c.steps) {
            if (step == "hang up") {
                rig.sip.callUp = false;  // nothing reports it
            } else if (step == "call ended") {
                rig.Event(SNotifyMsg::e_call_end_ok);
            } else if (step == "a second") {
                rig.Advance(1000);
            } else if (step == "a minute") {
                rig.Advance(60000);
            } else if (step == "restart") {
                ASSERT_TRUE(rig.Armed(RegistrationTimer::kRestart)) << step;
                rig.Advance(rig.DueIn(RegistrationTimer::kRestart));
            } else if (step == "401") {
                rig.sip.state = 0;
                rig.Event(SNotifyMsg::e_reg_fail, 401);
            } else if (step == "200") {
                rig.sip.state = 1;
                rig.Event(SNotifyMsg::e_reg_ok);
            } else if (step == "888") {
                rig.Event(SNotifyMsg::e_reg_fail, k888);
            } else if (step == "running") {
                EXPECT_TRUE(rig.sip.running) << "the restart waited on";
            } else if (step == "registrar back") {
                // From now on every REGISTER is answered.
                for (int i = 0; i < 4 && !(rig.sip.state == 1 && rig.sip.running); ++i) {
                    if (rig.Armed(RegistrationTimer::kRestart)) {
                        rig.Advance(rig.DueIn(RegistrationTimer::kRestart));
                    } else if (rig.sip.state == 2) {
                        rig.sip.state = 1;
                        rig.Event(SNotifyMsg::e_reg_ok);
                    }
                }
            }
            EXPECT_FALSE(rig.sip.state == 1 && !rig.sip.running)
                << "registered on a stopped module after " << step;
            if (rig.sip.callUp) {
                EXPECT_TRUE(rig.sip.running) << "the module restarted under the call at " << step;
            }
        }
        EXPECT_EQ(rig.sip.state, 1);
        EXPECT_TRUE(rig.sip.running);
        EXPECT_FALSE(rig.service.RecoveryPending());
        EXPECT_FALSE(rig.Armed(RegistrationTimer::kRestart));
        EXPECT_FALSE(rig.Armed(RegistrationTimer::kCallEnd)) << "no alarm looks for a call any more";
        EXPECT_EQ(rig.view.Take(), c.window);
    }
}

TEST(RegistrationService, TheLoginsRegistrationAndTheExit) {
    struct Case {
        int state;
        bool callUp;
        bool waits;
        std::vector<std::string> stack;
    };
    const Case cases[] = {
        {0, false, true, {"account 10001", "reset", "register"}},
        {1, false, false, {"reset", "deregister auth"}},
        {1, true, false, {}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.sip.state = c.state;
        rig.sip.callUp = c.callUp;
        EXPECT_EQ(rig.service.RegisterAfterLogin(), c.waits);
        EXPECT_EQ(rig.service.LoginWaiting(), c.waits);
        EXPECT_EQ(rig.sip.Take(), c.stack) << c.state << " " << c.callUp;
        EXPECT_FALSE(rig.sip.authorize);
    }
    Rig rig;
    rig.Registered();
    rig.sip.Take();
    rig.service.Shutdown();
    EXPECT_THAT(rig.sip.Take(), ElementsAre("deregister", "stop"));
    EXPECT_TRUE(rig.view.armed.empty()) << "no alarm outlives the exit";
}

// The exit withdraws the binding: it waits for the registrar's answers (its challenge answered
// once), but never past the bound, and nothing else of the registration runs meanwhile.
TEST(RegistrationService, TheExitDeregistersAndStopsOnTheAnswerOrAtTheBound) {
    struct Answer {
        int type;
        int code;
    };
    struct Case {
        const char* what;
        int state;  // the stack's at the exit
        bool restartPending;
        std::vector<Answer> answers;
        std::vector<std::string> stack;  // what the stack was asked from the exit on
        bool boundRunsOut;               // nothing ended the wait before the bound
        int answeredAtOnce = -1;         // the state the registrar's quick answer leaves at once
    };
    const Answer ok{SNotifyMsg::e_unreg_ok, 0};
    const Answer challenge{SNotifyMsg::e_unreg_fail, 401};
    const Case cases[] = {
        {"answered", 1, false, {ok}, {"deregister", "stop"}, false},
        {"challenged, then answered",
         1,
         false,
         {challenge, ok},
         {"deregister", "deregister auth", "stop"},
         false},
        {"our credentials refused",
         1,
         false,
         {challenge, challenge},
         {"deregister", "deregister auth", "stop"},
         false},
        {"refused", 1, false, {{SNotifyMsg::e_unreg_fail, 403}}, {"deregister", "stop"}, false},
        {"a silent registrar", 1, false, {}, {"deregister", "stop"}, true},
        {"silent after the challenge",
         1,
         false,
         {challenge},
         {"deregister", "deregister auth", "stop"},
         true},
        {"answers to REGISTERs from before the exit",
         1,
         false,
         {{SNotifyMsg::e_reg_fail, 401}, {SNotifyMsg::e_reg_ok, 0}, {SNotifyMsg::e_reg_fail, k888}, ok},
         {"deregister", "stop"},
         false},
        // The answer is back before the exit's deregistration call returns; its event follows.
        {"challenged at once",
         1,
         false,
         {challenge, ok},
         {"deregister", "deregister auth", "stop"},
         false,
         1},
        {"answered at once", 1, false, {ok}, {"deregister", "stop"}, false, 0},
        {"nothing to withdraw", 0, false, {}, {"deregister", "stop"}, false},
        {"the module stopped for a restart", 0, true, {}, {"stop"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.sip.likeTheStack = true;
        if (c.state == 1) {
            rig.Registered();
        }
        if (c.restartPending) {
            rig.Event(SNotifyMsg::e_reg_fail, k888);
            ASSERT_TRUE(rig.Armed(RegistrationTimer::kRestart));
        }
        rig.sip.Take();
        rig.view.Take();
        rig.sip.answeredAtOnce = c.answeredAtOnce;
        int stopped = 0;
        rig.service.Shutdown([&] { ++stopped; });
        // A second exit, a login's steps and the alarms of before do nothing now.
        rig.service.Shutdown([&] { stopped += 100; });
        rig.service.StartModule();
        rig.service.Register();
        EXPECT_FALSE(rig.service.RegisterAfterLogin());
        rig.service.OnTimer(RegistrationTimer::kRefresh);
        for (const Answer& a : c.answers) {
            EXPECT_EQ(stopped, 0) << "stopped before the answer " << a.type << " " << a.code;
            if (a.type == SNotifyMsg::e_unreg_ok || a.type == SNotifyMsg::e_unreg_fail) {
                rig.sip.state = a.type == SNotifyMsg::e_unreg_ok ? 0 : 1;  // as the stack leaves it
            }
            EXPECT_TRUE(rig.Event(a.type, a.code));
        }
        if (c.boundRunsOut) {
            rig.Advance(RegistrationService::kExitBoundMs - 1);
            EXPECT_EQ(stopped, 0);
            rig.Advance(1);
        }
        EXPECT_EQ(stopped, 1);
        EXPECT_EQ(rig.sip.Take(), c.stack);
        EXPECT_TRUE(rig.view.armed.empty()) << "no alarm outlives the exit";
        EXPECT_THAT(rig.view.Take(), IsEmpty()) << "the exit shows nothing";
        // What comes after the stop changes nothing.
        rig.Event(SNotifyMsg::e_unreg_fail, 401);
        rig.Advance(RegistrationService::kExitBoundMs);
        EXPECT_THAT(rig.sip.Take(), IsEmpty());
        EXPECT_EQ(stopped, 1);
    }
}

TEST(RegistrationService, WithoutAViewTheExitStopsAtOnce) {
    Rig rig;
    rig.sip.likeTheStack = true;
    rig.Registered();
    rig.sip.Take();
    rig.service.SetView(nullptr);
    bool stopped = false;
    rig.service.Shutdown([&] { stopped = true; });
    EXPECT_TRUE(stopped);
    EXPECT_THAT(rig.sip.Take(), ElementsAre("deregister", "stop"));
}

// The challenge of a deregistration is answered once: a second one refuses our credentials, and
// answering it again would go on for ever.
TEST(RegistrationService, ADeregistrationsChallengeIsAnsweredOnce) {
    Rig rig;
    rig.sip.likeTheStack = true;
    rig.Registered();
    rig.sip.Take();
    EXPECT_FALSE(rig.service.RegisterAfterLogin());
    EXPECT_THAT(rig.sip.Take(), ElementsAre("reset", "deregister auth"));
    for (int i = 0; i < 3; ++i) {
        rig.sip.state = 1;
        rig.Event(SNotifyMsg::e_unreg_fail, 401);
    }
    EXPECT_THAT(rig.sip.Take(), ElementsAre("deregister auth"));
}

TEST(RegistrationService, TheStateIsTyped) {
    Rig rig;
    const std::pair<int, RegistrationState> table[] = {
        {0, RegistrationState::kNone},        {1, RegistrationState::kRegistered},
        {2, RegistrationState::kRegistering}, {3, RegistrationState::kDeregistering},
        {7, RegistrationState::kNone},
    };
    for (const auto& [raw, typed] : table) {
        rig.sip.state = raw;
        EXPECT_EQ(rig.service.State(), typed) << raw;
    }
}

}  // namespace
