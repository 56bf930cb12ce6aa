// The dial panel's call logic against fake ports: dialing and its number rules, every call event's
// tones, texts and timers (fired by id), the failure table, the end of a call in each way, the
// history entry and the offer that follow, DTMF, call-back mode, and the call-line list.
#include <gtest/gtest.h>

#include <functional>

#include "app/Log.h"
#include "core/dial/DialController.h"
#include "core/dial/DialText.h"
#include "tests/core/dial/DialFakes.h"
#include "tests/support/PeerProcess.h"

namespace {

// This is the text expected for the fake host's clock and for the std::tm built below. The asctime
// format is 24 characters plus a newline, which the size check of 25 confirms.
constexpr const char* kAsctime = "Wed Jan 02 02:03:55 1980\n";

// The fixture wires one DialController to fake SIP, media, web and host ports and to a history
// file in a temporary directory. Tokens the controller posts for the UI thread land in posted.
// Start runs in the constructor, so every test begins with the offer timer already armed.
class DialLogic : public ::testing::Test {
protected:
    // Members are built in declaration order, so dir exists before history names a file in it, and
    // every port and history exist before dial receives them.
    DialLogic()
        : history(dir.File("Hist.dat")),
          dial(sip, media, web, host, history, [this](int token) { posted.push_back(token); }) {
        dial.Start();
    }

    // The worker finished the local audio port; its message reaches the UI thread.
    void FinishAudio() { FinishLocalAudio(media, posted, dial); }
    // Dials what is in the box and lets the INVITE go out; the stack then has an active line.
    void DialOut(const std::string& text) {
        // OnDial reads the number from the host's box, so the text goes there first, as typed.
        host.number = text;
        dial.OnDial();
        // No INVITE leaves until the audio port finishes, so this step must come before the fake
        // stack is marked active.
        FinishAudio();
        sip.active = true;
        dial.AddCall({1112, text});
    }
    void LineGone() {
        sip.active = sip.talking = sip.incoming = false;
        dial.SetCurrentLine(dial.RemoveCall(1112));
    }

    testsupport::TempDir dir;
    FakeSip sip;
    FakeMedia media;
    FakeWeb web;
    FakeHost host;
    CallHistory history;
    std::vector<int> posted;
    DialController dial;
};

// Blanks are trimmed, and a 0 is prefixed only to exactly 11 digits starting with 1. Ten or twelve
// digits, and 11 digits starting with 2, pass unchanged, and a blank box becomes empty.
// OfferedNumber drops the leading 0 only when a 1 follows it, so "023…" stays as it is.
TEST(DialText, NumbersAreNormalisedOnlyForElevenDigitMobileNumbers) {
    const struct {
        const char* typed;
        const char* dialed;
    } cases[] = {
        {"13912345678", "013912345678"},
        {"  13912345678\t", "013912345678"},
        {"1391234567", "1391234567"},
        {"139123456789", "139123456789"},
        {"23912345678", "23912345678"},
        {"   ", ""},
        {"80000", "80000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormaliseDialedNumber(c.typed), c.dialed) << c.typed;
    }
    EXPECT_EQ(OfferedNumber("013912345678"), "13912345678");
    EXPECT_EQ(OfferedNumber("023912345678"), "023912345678");
    EXPECT_EQ(OfferedNumber("13912345678"), "13912345678");
}

// The box takes digits, lower-case letters, '*' and '#', but none of the upper-case letters, blank
// or punctuation tried. '*' and '#' map to DTMF 10 and 11, and other characters to -1. 3665 s is 1
// h 1 min 5 s, hence "01:01:05".
TEST(DialText, NumberBoxKeysDurationAndTimes) {
    for (char c : std::string("0189az*#")) {
        EXPECT_TRUE(IsNumberBoxChar(c)) << c;
    }
    for (char c : std::string("AZ =+-.,")) {
        EXPECT_FALSE(IsNumberBoxChar(c)) << c;
    }
    EXPECT_EQ(DtmfDigitOf('*'), 10);
    EXPECT_EQ(DtmfDigitOf('#'), 11);
    EXPECT_EQ(DtmfDigitOf('a'), -1);
    EXPECT_EQ(FormatCallDuration(3665), "通话中：01:01:05");
    EXPECT_EQ(FormatCallDuration(59), "通话中：00:00:59");
    std::tm t{};
    // std::tm counts years from 1900 and months from 0; these fields describe the same moment as
    // kAsctime.
    t.tm_year = 80, t.tm_mon = 0, t.tm_mday = 2, t.tm_wday = 3, t.tm_hour = 2, t.tm_min = 3, t.tm_sec = 55;
    EXPECT_EQ(AsctimeText(t), kAsctime);
    EXPECT_EQ(AsctimeText(t).size(), 25u);
}

// OnDial normalises the number, sets the peer and the record, shows the calling text and arms the
// 30 s no-answer timer at once. The start-call command waits for FinishAudio. LastDialedNumber
// holds the normalised form.
TEST_F(DialLogic, DialWaitsForTheLocalAudioPortThenSendsTheInvite) {
    host.number = " 13912345678 ";
    dial.OnDial();
    EXPECT_EQ(sip.peerNumberSet, "013912345678");
    EXPECT_EQ(dial.Record().number, "013912345678");
    EXPECT_EQ(host.status, "发起呼叫中，请稍侯......");
    EXPECT_EQ(host.timers[DialController::kNoAnswerTimer], 30000);
    EXPECT_TRUE(sip.commands.empty()) << "no INVITE before the audio port is ready";
    FinishAudio();
    ASSERT_EQ(sip.CommandTypes(), std::vector<int>{SipCommand::e_cmd_start_call});
    EXPECT_EQ(dial.LastDialedNumber(), "013912345678");
}

// Hanging up while the port is pending stops the no-answer timer. The port's completion then sends
// nothing, and since the call never rang, no history is written.
TEST_F(DialLogic, HangingUpBeforeThePortIsReadySendsNoInvite) {
    host.number = "80000";
    dial.OnDial();
    dial.OnHangUp();
    FinishAudio();
    EXPECT_TRUE(sip.commands.empty());
    EXPECT_FALSE(host.Running(DialController::kNoAnswerTimer));
    EXPECT_TRUE(history.Records().empty());
}

// Unregistered, OnDial touches no media at all. Registered but with an empty box, it neither asks
// for the local audio port nor sets a peer.
TEST_F(DialLogic, NothingHappensUnregisteredOrWithNothingToDial) {
    sip.registered = false;
    host.number = "80000";
    dial.OnDial();
    EXPECT_TRUE(media.calls.empty());
    sip.registered = true;
    host.number = "";
    dial.OnDial();
    EXPECT_FALSE(media.Called("LocalAudioPort"));
    EXPECT_TRUE(sip.peerNumberSet.empty());
}

TEST_F(DialLogic, EnterWithAnEmptyBoxRedialsTheLastNumber) {
    DialOut("80000");
    LineGone();
    dial.OnCallEnded();
    // Clearing the commands lets the check below see only the redial's command.
    sip.commands.clear();
    host.number = "";
    // On an empty box, Enter refills it with the last dialed number and dials that number again.
    dial.OnEnter();
    EXPECT_EQ(host.number, "80000");
    FinishAudio();
    EXPECT_EQ(sip.CommandTypes(), std::vector<int>{SipCommand::e_cmd_start_call});
    EXPECT_EQ(sip.peerNumberSet, "80000");
}

// The answered path: ringing loops a program tone and sets the start text to a single blank.
// Connecting stops the no-answer timer, starts the 1 s duration and 590 s info timers and the
// media, and stamps the start time from the host clock.
TEST_F(DialLogic, AnsweredCallRunsTimersAndMediaAndIsWrittenToHistory) {
    DialOut("13912345678");
    dial.OnRemoteRinging();
    EXPECT_EQ(host.status, "等待对方接听......");
    EXPECT_EQ(host.LastSound(), "program 203 loop");
    EXPECT_EQ(dial.Record().startTime, " ");
    sip.talking = true;
    dial.OnCallConnected();
    EXPECT_FALSE(host.Running(DialController::kNoAnswerTimer));
    EXPECT_EQ(host.timers[DialController::kDurationTimer], 1000);
    EXPECT_EQ(host.timers[DialController::kInfoTimer], 590000);
    EXPECT_TRUE(media.Called("StartMedia"));
    EXPECT_EQ(host.status, "通话中");
    EXPECT_EQ(dial.Record().startTime, kAsctime);
    // Each duration tick counts one second, so 3665 ticks show 01:01:05.
    for (int i = 0; i < 3665; ++i) {
        dial.OnTimer(DialController::kDurationTimer);
    }
    EXPECT_EQ(host.status, "通话中：01:01:05");
    // The info timer sends one SIP INFO on the current line, 1112.
    dial.OnTimer(DialController::kInfoTimer);
    EXPECT_EQ(sip.infos, std::vector<int>{1112});

    // Moving the fake clock one minute gives an end time that differs from the start only in the
    // minutes.
    host.now.tm_min = 4;
    LineGone();
    dial.OnCallEnded();
    EXPECT_EQ(host.status, "空闲");
    EXPECT_TRUE(host.number.empty());
    EXPECT_TRUE(media.Called("StopAllMedia"));
    EXPECT_FALSE(host.Running(DialController::kDurationTimer));
    EXPECT_FALSE(host.Running(DialController::kInfoTimer));
    ASSERT_EQ(history.Records().size(), 1u);
    // History keeps the normalised number that was dialed, not the typed one.
    EXPECT_EQ(history.Records()[0].number, "013912345678");
    EXPECT_EQ(history.Records()[0].startTime, kAsctime);
    EXPECT_EQ(history.Records()[0].endTime, "Wed Jan 02 02:04:55 1980\n");
    // The file was written at once, not at exit.
    CallHistory reread(dir.File("Hist.dat"));
    // A fresh object reads the file back, which proves the record was already flushed when the
    // call ended.
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.Records(), history.Records());
    // The offer shows the number without the "0" dialing added.
    EXPECT_EQ(host.offerShown, "13912345678");
    EXPECT_TRUE(host.statusShown) << "the strip has its own row; the status line stays";
    // The controller's own record is cleared once it has been written.
    EXPECT_TRUE(dial.Record().number.empty());
}

TEST_F(DialLogic, UserHangUpSends603AndEndsEverything) {
    DialOut("80000");
    sip.talking = true;
    dial.OnCallConnected();
    dial.OnHangUp();
    ASSERT_EQ(sip.commands.back().type, SipCommand::e_cmd_hang_up);
    EXPECT_EQ(sip.commands.back().param1, 603);
    EXPECT_EQ(sip.commands.back().param2, 1112);
    EXPECT_EQ(dial.GetCurrentLine(), 1) << "the only line was removed";
    LineGone();
    dial.OnCallEnded();
    EXPECT_TRUE(media.Called("StopAllMedia"));
    EXPECT_EQ(history.Records().size(), 1u);
}

// The no-answer timer hangs up with 408, shows one box (title and text joined by '|' in the fake)
// and returns the status to idle.
TEST_F(DialLogic, NoAnswerTimerEndsTheCallWith408AndAMessageBox) {
    DialOut("80000");
    dial.OnRemoteRinging();
    sip.active = true;
    dial.OnTimer(DialController::kNoAnswerTimer);
    ASSERT_EQ(sip.commands.back().type, SipCommand::e_cmd_hang_up);
    EXPECT_EQ(sip.commands.back().param1, 408);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], "呼叫超时|对方无人接听，呼叫超时...");
    EXPECT_EQ(host.status, "空闲");
    // It rang, so it is written with the start text " ".
    ASSERT_EQ(history.Records().size(), 1u);
    EXPECT_EQ(history.Records()[0].startTime, " ");
}

// Each failure code maps to one announcement and one status text. 486, 1004 and 1005 share one
// announcement and go back to idle. Only 518 also sends a register command.
TEST_F(DialLogic, EveryFailureCodeHasItsAnnouncementAndText) {
    const struct {
        int code;
        int announcement;
        const char* status;
        std::vector<int> commands;  // 518: the server lost the registration, so register again
    } cases[] = {
        {400, 4021, "请求错误，请重试", {}},
        {402, 4022, "余额不足，请及时充值", {}},
        {403, 4023, "账号暂时无法进行语音业务", {}},
        {404, 4024, "被叫不可达，请按拨号规则检查号码格式", {}},
        {405, 4025, "该业务请求暂不支持", {}},
        {407, 4026, "业务故障，请重试或和客服联系", {}},
        {408, 4027, "请求超时，请重拨", {}},
        {487, 4028, "呼叫已取消", {}},
        {518, 4029, "程序正在重新注册，请稍候再试", {SipCommand::e_cmd_register}},
        {519, 4030, "你无权呼叫此号码!", {}},
        {486, 4020, "空闲", {}},
        {1004, 4020, "空闲", {}},
        {1005, 4020, "空闲", {}},
    };
    for (const auto& c : cases) {
        sip.commands.clear();
        // Resetting the status to "x" each round proves that every code writes its own text.
        host.status = "x";
        dial.OnCallFailed(c.code);
        EXPECT_EQ(host.LastSound(), "skin " + std::to_string(c.announcement)) << c.code;
        EXPECT_EQ(host.status, c.status) << c.code;
        EXPECT_EQ(sip.CommandTypes(), c.commands) << c.code;
    }
}

// History depends on ringing. A failure straight after dialing writes nothing, while one after
// OnRemoteRinging writes the number with the blank start text.
TEST_F(DialLogic, FailureBeforeRingingWritesNoHistoryButAfterRingingDoes) {
    DialOut("80000");
    LineGone();
    dial.OnCallFailed(404);
    EXPECT_TRUE(history.Records().empty());
    DialOut("80001");
    dial.OnRemoteRinging();
    LineGone();
    dial.OnCallFailed(486);
    ASSERT_EQ(history.Records().size(), 1u);
    EXPECT_EQ(history.Records()[0].number, "80001");
    EXPECT_EQ(history.Records()[0].startTime, " ");
}

// A remote hang-up during a call plays the busy tone, arms a 5 s timer and writes history. When
// the timer fires it stops the file play, sends a stop sound and is not left running.
TEST_F(DialLogic, RemoteByePlaysTheBusyToneUntilItsTimer) {
    DialOut("80000");
    sip.talking = true;
    dial.OnCallConnected();
    LineGone();
    dial.OnRemoteBye();
    EXPECT_TRUE(media.Called("PlayBusyTone"));
    EXPECT_EQ(host.timers[DialController::kBusyToneTimer], 5000);
    EXPECT_EQ(history.Records().size(), 1u);
    media.calls.clear();
    dial.OnTimer(DialController::kBusyToneTimer);
    EXPECT_TRUE(media.Called("StopFilePlay"));
    EXPECT_EQ(host.LastSound(), "stop");
    EXPECT_FALSE(host.Running(DialController::kBusyToneTimer));
}

TEST_F(DialLogic, RemoteByeWhileAnotherLineTalksKeepsItsStateAndStillWritesHistory) {
    DialOut("80000");
    sip.talking = true;
    dial.OnCallConnected();
    // The ended line is gone; another line (1113) is active and talking.
    {
        // Adding 1113 before removing 1112 makes 1113 the head that RemoveCall reports.
        dial.AddCall({1113, "80002"});
        dial.SetCurrentLine(dial.RemoveCall(1112));
    }
    sip.activeLine = 1113;
    dial.OnRemoteBye();
    EXPECT_EQ(host.status, "通话中");
    EXPECT_FALSE(media.Called("PlayBusyTone"));
    EXPECT_FALSE(media.Called("StopAllMedia"));
    ASSERT_EQ(history.Records().size(), 1u);
    EXPECT_EQ(history.Records()[0].number, "80000");
    EXPECT_EQ(dial.GetCurrentLine(), 1113);
}

// The registrar went silent during the call, so the stack is no longer registered when it ends:
// however it ends, the status line does not keep the call's text.
TEST_F(DialLogic, ACallEndingWhileUnregisteredLeavesTheStatusIdleHoweverItEnds) {
    const struct {
        const char* how;
        std::function<void()> end;
    } cases[] = {
        {"the user hangs up", [this] { dial.OnHangUp(); }},
        {"the hang-up's BYE is answered",
         [this] {
             dial.OnHangUp();
             dial.OnCallEnded();
         }},
        {"the peer hangs up",
         [this] {
             LineGone();
             dial.OnRemoteBye();
         }},
        {"the stack ends the line",
         [this] {
             LineGone();
             dial.OnCallEnded();
         }},
        {"it fails with no text of its own",
         [this] {
             LineGone();
             dial.OnCallFailed(1005);
         }},
        {"the answer is never acknowledged", [this] { dial.EndCall(0); }},
    };
    // Each round connects a call, lets one tick put the call text on the status line, then drops
    // the registration before ending the call its own way. Registration is restored and the line
    // removed afterwards, so the next round starts the same way.
    for (const auto& c : cases) {
        DialOut("80000");
        sip.talking = true;
        dial.OnCallConnected();
        dial.OnTimer(DialController::kDurationTimer);
        ASSERT_EQ(host.status, "通话中：00:00:01") << c.how;
        sip.registered = false;
        c.end();
        EXPECT_EQ(host.status, "空闲") << c.how;
        EXPECT_FALSE(host.Running(DialController::kDurationTimer)) << c.how;
        sip.registered = true;
        LineGone();
    }
}

// Unregistered, an incoming call is refused with 403 and second parameter 1, plays no sound and
// leaves the call list empty.
TEST_F(DialLogic, IncomingCallUnregisteredIsRejectedWith403WithoutRing) {
    sip.registered = false;
    { dial.AddCall({1120, "13900000001"}); }
    dial.OnIncomingCall();
    ASSERT_EQ(sip.commands.size(), 1u);
    EXPECT_EQ(sip.commands[0].type, SipCommand::e_cmd_hang_up);
    EXPECT_EQ(sip.commands[0].param1, 403);
    EXPECT_EQ(sip.commands[0].param2, 1);
    EXPECT_TRUE(host.sounds.empty());
    EXPECT_TRUE(dial.Calls().empty());
}

TEST_F(DialLogic, IncomingCallRingsAndIsAnsweredOnceTheAudioPortIsReady) {
    { dial.AddCall({1120, "13900000001"}); }
    sip.incoming = sip.active = true;
    host.number = "80000";  // the number dialed last is still in the box
    dial.OnIncomingCall();
    EXPECT_EQ(host.number, "13900000001") << "the box shows the caller";
    EXPECT_EQ(host.other, std::vector<std::string>{"SelectDialPageAndRaise"});
    EXPECT_EQ(host.balloons, std::vector<std::string>{"来电提醒|13900000001 来电|10000"});
    EXPECT_EQ(host.LastSound(), "program 204 loop");
    EXPECT_EQ(host.status, "13900000001 来电");
    dial.OnDial();  // the user answers at once
    EXPECT_TRUE(sip.commands.empty());
    FinishAudio();
    ASSERT_EQ(sip.commands.size(), 1u);
    EXPECT_EQ(sip.commands[0].type, SipCommand::e_cmd_accept_call);
    EXPECT_EQ(sip.commands[0].param1, 1120);
    // Answered and ended: only dialing sets the record's number, so no history entry.
    sip.incoming = false;
    sip.talking = true;
    dial.OnCallConnected();
    LineGone();
    dial.OnRemoteBye();
    EXPECT_TRUE(history.Records().empty());
}

// While media is receiving, an incoming call plays no ring.
TEST_F(DialLogic, IncomingCallDuringAudioDoesNotRing) {
    media.receiving = true;
    dial.OnIncomingCall();
    EXPECT_EQ(std::count(host.sounds.begin(), host.sounds.end(), "program 204 loop"), 0);
}

TEST_F(DialLogic, RejectingAnIncomingCallHangsUpItsLine) {
    { dial.AddCall({1120, "13900000001"}); }
    sip.incoming = sip.active = true;
    sip.activeLine = 1120;
    dial.OnIncomingCall();
    dial.OnHangUp();
    ASSERT_EQ(sip.commands.back().type, SipCommand::e_cmd_hang_up);
    EXPECT_EQ(sip.commands.back().param1, 603);
    EXPECT_EQ(sip.commands.back().param2, 1120);
}

// Before a call a key only types into the box and sends no DTMF. During the call keys 7, 10 and 11
// show as "7*#" and each sends its DTMF code. Typed '#' sends 11 again, and 'a' sends nothing.
TEST_F(DialLogic, KeysDuringACallSendDtmfAndNeverLogTheDigit) {
    testsupport::TempDir logDir;
    ASSERT_TRUE(OpenTalkLog(logDir.File("talk.dat")));
    dial.OnKey(3);
    EXPECT_EQ(host.number, "3");
    EXPECT_FALSE(media.Called("SendDtmf 3"));
    DialOut("80000");
    sip.talking = true;
    dial.OnCallConnected();
    host.number.clear();
    for (int key : {7, 10, 11}) {
        dial.OnKey(key);
    }
    dial.OnTypedDtmf('#');
    dial.OnTypedDtmf('a');
    EXPECT_EQ(host.number, "7*#");
    EXPECT_EQ(host.sounds[host.sounds.size() - 3], "skin 4007");
    EXPECT_EQ(host.LastSound(), "skin 4011");
    std::vector<std::string> dtmf;
    for (const auto& c : media.calls) {
        if (c.rfind("SendDtmf", 0) == 0) {
            dtmf.push_back(c);
        }
    }
    EXPECT_EQ(dtmf, (std::vector<std::string>{"SendDtmf 7", "SendDtmf 10", "SendDtmf 11", "SendDtmf 11"}));
    CloseLogs();
    const std::string log = testsupport::ReadTextFile(logDir.File("talk.dat"));
    // The log names the DTMF event but holds neither digit, so digits typed during a call do not
    // reach the talk log.
    EXPECT_NE(log.find("SendDTMF"), std::string::npos);
    EXPECT_EQ(log.find("SendDTMF: 7"), std::string::npos) << log;
    EXPECT_EQ(log.find("SendDTMF: 1"), std::string::npos) << log;
}

// The list of dialed numbers drops from the box while the user types, but only when it has a
// number to offer and no call is on.
TEST_F(DialLogic, TheDialedListOpensWhileTypingOnlyWithNumbersToOffer) {
    // Each case builds its own host, stack and controller. The list opens only when history has a
    // record and no line is active.
    const struct {
        bool hasHistory;
        bool lineActive;
        bool listOpens;
    } cases[] = {
        {false, false, false},
        {true, false, true},
        {true, true, false},
        {false, true, false},
    };
    for (const auto& c : cases) {
        CallHistory rows(dir.File(c.hasHistory ? "with.dat" : "without.dat"));
        if (c.hasHistory) {
            CallRecord r;
            r.number = "80000";
            r.startTime = r.endTime = kAsctime;
            rows.Add(r);
        }
        FakeHost h;
        FakeSip s;
        s.active = c.lineActive;
        DialController d(s, media, web, h, rows, [](int) {});
        // A single key both types the digit and decides whether the list drops.
        d.OnKey(5);
        EXPECT_EQ(h.listVisible, c.listOpens) << "history " << c.hasHistory << ", line " << c.lineActive;
        EXPECT_EQ(h.number, "5");
    }
}

// During a call, dialing an empty box places no new call. It sends one set-call-params command
// with the values asserted below.
TEST_F(DialLogic, DialDuringACallWithAnEmptyBoxSetsTheDtmfParameters) {
    DialOut("80000");
    sip.commands.clear();
    host.number.clear();
    dial.OnDial();
    ASSERT_EQ(sip.commands.size(), 1u);
    EXPECT_EQ(sip.commands[0].type, SipCommand::e_cmd_set_call_params);
    EXPECT_EQ(sip.commands[0].param1, 16);
    EXPECT_EQ(sip.commands[0].param2, 50);
    EXPECT_EQ(sip.commands[0].param3, 160);
}

// In call-back mode, dialing asks the web back end for a call-back to the normalised number, shows
// the call-back text and arms an 8 s timer; no SIP command goes out. The timer returns to idle,
// empties the box and stops itself.
TEST_F(DialLogic, CallBackModeAsksTheWebBackEndAndFallsIdleAfterItsTimer) {
    host.sipMode = false;
    host.number = "13912345678";
    dial.OnDial();
    EXPECT_EQ(web.calls, std::vector<std::string>{"RequestCallback 013912345678"});
    EXPECT_EQ(host.status, "回拨中，请注意您的手机来电");
    EXPECT_EQ(host.timers[DialController::kCallBackTimer], 8000);
    EXPECT_TRUE(sip.commands.empty());
    dial.OnTimer(DialController::kCallBackTimer);
    EXPECT_EQ(host.status, "空闲");
    EXPECT_TRUE(host.number.empty());
    EXPECT_FALSE(host.Running(DialController::kCallBackTimer));
}

// A call-back rings a telephone: a number with letters, "*" or "#" is refused with a message and
// no request, the box keeps the text; the same text is still dialed over SIP.
TEST_F(DialLogic, CallBackIsOnlyForNumbersOfDigits) {
    const char* const kCallingBack = "回拨中，请注意您的手机来电";
    const char* const kRefused = "回拨号码只能由数字组成，请检查号码";
    const struct {
        const char* typed;
        bool calledBack;
        const char* status;
    } cases[] = {
        {"abc#12", false, kRefused},
        {"show2", false, kRefused},
        {"12*34", false, kRefused},
        {"1234#", false, kRefused},
        {"+-", false, kRefused},
        {"1+2", false, kRefused},
        {" 10099 ", true, kCallingBack},
        {"80000", true, kCallingBack},
        {"13912345678", true, kCallingBack},
        {"010-1234 5678", true, kCallingBack},
        {"+8613912345678", true, kCallingBack},
    };
    for (const auto& c : cases) {
        host.sipMode = false;
        web.calls.clear();
        host.SetStatusText("空闲");
        host.number = c.typed;
        dial.OnDial();
        EXPECT_EQ(!web.calls.empty(), c.calledBack) << c.typed;
        EXPECT_EQ(host.status, c.status) << c.typed;
        EXPECT_EQ(host.Running(DialController::kCallBackTimer), c.calledBack) << c.typed;
        EXPECT_EQ(host.number, c.typed) << c.typed << ": the box keeps the text until the call-back ends";
        // Firing the call-back timer each round returns to idle, so the next case starts with no
        // timer running.
        dial.OnTimer(DialController::kCallBackTimer);
    }
    host.sipMode = true;
    // The same refused text is still sent over SIP unchanged.
    DialOut("abc#12");
    EXPECT_EQ(sip.commands.back().type, SipCommand::e_cmd_start_call);
}

// The answer to a call-back request: a success leaves "回拨中" to its timer; a failure says so
// at once, stops the timer and keeps the number for another try.
TEST_F(DialLogic, AFailedCallBackSaysSoAndKeepsTheNumber) {
    const std::string longReason(30, 'x');
    const struct {
        const char* name;
        bool ok;
        std::string body;
        std::string status;
        bool timerRuns;  // an accepted call-back waits for the phone to ring
    } cases[] = {
        {"accepted", true, "=-=-=-=-=-0", "回拨中，请注意您的手机来电", true},
        {"no answer", false, "", "回拨失败：服务器无响应。", false},
        {"refused with a reason", false, "=-=-=-=-=-1~^~^余额不足", "回拨失败：余额不足", false},
        {"refused without one", false, "=-=-=-=-=-1", "回拨失败：操作失败，服务器返回错误！", false},
        {"a reason too long to show", false, "=-=-=-=-=-1~^~^" + longReason,
         "回拨失败：操作失败，服务器返回错误！", false},
        {"a reason with a line break", false, "=-=-=-=-=-1~^~^a\nb", "回拨失败：操作失败，服务器返回错误！",
         false},
        {"not text", false, "=-=-=-=-=-1~^~^\xff\xfe", "回拨失败：操作失败，服务器返回错误！", false},
    };
    host.sipMode = false;
    for (const auto& c : cases) {
        host.number = "13912345678";
        dial.OnDial();
        ASSERT_EQ(host.status, "回拨中，请注意您的手机来电") << c.name;
        dial.OnCallBackReply(c.ok, c.body);
        EXPECT_EQ(host.status, c.status) << c.name;
        EXPECT_EQ(host.Running(DialController::kCallBackTimer), c.timerRuns) << c.name;
        EXPECT_EQ(host.number, "13912345678") << c.name;
        dial.OnTimer(DialController::kCallBackTimer);
    }
    // An answer that comes back while a call placed since then runs leaves its status alone.
    host.sipMode = true;
    // A SIP call placed after the request sets its own status, which the late failure must leave
    // untouched.
    DialOut("10099");
    host.SetStatusText("通话中");
    dial.OnCallBackReply(false, "");
    EXPECT_EQ(host.status, "通话中");
}

// Start armed the 50 s offer timer. A new offer shows one balloon, and the second tick with the
// same offer shows none.
TEST_F(DialLogic, OfferTimerShowsANewOfferOnceAndOtherIdsDoNothing) {
    EXPECT_EQ(host.timers[DialController::kOfferTimer], 50000);
    web.offer = "八折";
    dial.OnTimer(DialController::kOfferTimer);
    dial.OnTimer(DialController::kOfferTimer);
    EXPECT_EQ(host.balloons, std::vector<std::string>{"有新优惠啦|八折|10000"});
    // Counting the status writes proves that an unknown timer id writes nothing.
    const auto before = host.statuses.size();
    dial.OnTimer(4242);
    EXPECT_EQ(host.statuses.size(), before);
}

// The after-call offer appears only for numbers missing from the phone book and only while autoAdd
// is on, although history is still written. The low-balance strip shows without hiding the status
// line.
TEST_F(DialLogic, OfferOnlyForNumbersNotInThePhoneBookAndWhileSwitchedOn) {
    host.phoneBook = {"13912345678"};
    DialOut("13912345678");
    dial.OnRemoteRinging();
    LineGone();
    dial.OnCallEnded();
    EXPECT_EQ(history.Records().size(), 1u);
    EXPECT_TRUE(host.offerShown.empty());
    host.autoAdd = false;
    DialOut("80000");
    dial.OnRemoteRinging();
    LineGone();
    dial.OnCallEnded();
    EXPECT_TRUE(host.offerShown.empty());
    dial.ShowLowBalanceOffer();
    EXPECT_TRUE(host.lowBalanceShown);
    EXPECT_TRUE(host.statusShown) << "the strip has its own row; the status line stays";
}

// A throwing StartMedia does not escape OnCallConnected, and the status still becomes the call
// text.
TEST_F(DialLogic, StartMediaFailureIsLoggedAndTheCallGoesOn) {
    media.throwOnStart = true;
    DialOut("80000");
    sip.talking = true;
    EXPECT_NO_THROW(dial.OnCallConnected());
    EXPECT_EQ(host.status, "通话中");
}

// Turning the speaker off stops the receive side and the file play. Turning it on restarts the
// receive side, and that is the last media call.
TEST_F(DialLogic, SpeakerButtonStopsAndRestartsTheReceiveSide) {
    sip.talking = true;
    dial.OnSpeaker();
    EXPECT_FALSE(dial.SpeakerOn());
    EXPECT_TRUE(media.Called("StopRX"));
    EXPECT_TRUE(media.Called("StopFilePlay"));
    dial.OnSpeaker();
    EXPECT_TRUE(media.Called("StartRX"));
    EXPECT_EQ(media.calls.back(), "StartRX");
}

// An empty text is ignored and leaves no current line, and a repeated id is ignored too. Only the
// first listed line becomes current. RemoveCall reports the new head, or 1 for an unknown id or an
// empty list.
TEST_F(DialLogic, CallListIgnoresDuplicatesAndEmptyTextsAndReportsTheNewHead) {
    dial.AddCall({1112, ""});
    EXPECT_EQ(dial.GetCurrentLine(), 0);
    dial.AddCall({1112, "80000"});
    dial.AddCall({1112, "80001"});
    dial.AddCall({1113, "80002"});
    EXPECT_EQ(dial.GetCurrentLine(), 1112) << "the first line becomes current, later ones do not";
    EXPECT_EQ(dial.RemoveCall(4444), 1);
    EXPECT_EQ(dial.RemoveCall(1112), 1113);
    EXPECT_EQ(dial.RemoveCall(1113), 1) << "the only listed line";
}

// Handled words return true and mostly clear the box, but "json1" keeps its text. Words that only
// show something return false and stay in the box, as do plain numbers. Matching is
// case-sensitive, as "Login" shows.
TEST_F(DialLogic, TextCommandsActAndSayWhetherToDial) {
    const struct {
        const char* text;
        bool handled;
        const char* boxAfter;
        std::vector<std::string> webCalls;
        std::vector<std::string> other;
    } cases[] = {
        {"json1", true, "json1", {"DownloadContacts"}, {}},
        {"login123", true, "", {"JsonLoginAsync"}, {}},
        {"Login", false, "Login", {}, {}},
        {"callout", true, "", {"RequestCallback 13912345678"}, {}},
        {"weather", true, "", {"GetProvinces", "GetCities 广东"}, {}},
        {"logoff", true, "", {}, {}},
        {"showweather", false, "showweather", {}, {"ShowWeatherDialog"}},
        {"show", false, "show", {}, {"ShowCommunity"}},
        {"hide", false, "hide", {}, {"HideCommunity"}},
        {"notify", false, "notify", {}, {}},
        {"80000", false, "80000", {}, {}},
    };
    for (const auto& c : cases) {
        web.calls.clear();
        host.other.clear();
        host.number = c.text;
        EXPECT_EQ(dial.HandleTextCommand(c.text), c.handled) << c.text;
        EXPECT_EQ(host.number, c.boxAfter) << c.text;
        EXPECT_EQ(web.calls, c.webCalls) << c.text;
        EXPECT_EQ(host.other, c.other) << c.text;
    }
    host.number = "SetRegExp=3600";
    EXPECT_TRUE(dial.HandleTextCommand(host.number));
    EXPECT_EQ(sip.expires, 3600);
    // An empty SetRegExp value sets the expiry to 0.
    EXPECT_TRUE(dial.HandleTextCommand("SetRegExp="));
    EXPECT_EQ(sip.expires, 0);
    EXPECT_TRUE(dial.HandleTextCommand("TestAudio"));
    EXPECT_EQ(host.LastSound(), "program 203 loop");
    // savecity stores the host's city yet returns false, so Enter goes on to dial it.
    EXPECT_FALSE(dial.HandleTextCommand("savecity"));
    EXPECT_EQ(host.city, "上海");
    EXPECT_TRUE(dial.HandleTextCommand("StartVideo"));
    EXPECT_EQ(host.boxes.back(), "error|No Video Device found");
    EXPECT_TRUE(dial.HandleTextCommand("dialnew"));
    EXPECT_EQ(host.offerShown, "13912345678");
}

// Enter and the dial button dial the same texts: the words that only show or change something
// ("showweather", "show", ...) act on Enter and stay in the box, then both dial what the box holds.
// Only the handled words are not dialed by Enter; the button never looks at the words. A call-back
// takes digits only, whichever way it is asked.
TEST_F(DialLogic, EnterAndTheDialButtonDialTheSameTexts) {
    const struct {
        const char* text;
        bool enterDials;
        bool digitsOnly;
    } cases[] = {
        {"showweather", true, false}, {"show", true, false},   {"hide", true, false},
        {"savecity", true, false},    {"notify", true, false}, {"logoff", false, false},
        {"json1", false, false},      {"Show", true, false},   {"shows", true, false},
        {"80000", true, true},        {"10099", true, true},
    };
    for (const bool sipMode : {true, false}) {
        for (const bool enter : {true, false}) {
            for (const auto& c : cases) {
                const std::string what = std::string(sipMode ? "SIP mode, " : "call-back mode, ") +
                                         (enter ? "Enter: " : "dial button: ") + c.text;
                host.sipMode = sipMode;
                web.calls.clear();
                media.calls.clear();
                sip.commands.clear();
                sip.peerNumberSet.clear();
                host.number = c.text;
                if (enter) {
                    dial.OnEnter();
                } else {
                    dial.OnDial();
                }
                FinishAudio();
                const bool invited =
                    !sip.commands.empty() && sip.commands.back().type == SipCommand::e_cmd_start_call;
                bool calledBack = false;
                for (const std::string& call : web.calls) {
                    calledBack |= call.rfind("RequestCallback", 0) == 0;
                }
                // The button always dials; Enter dials unless HandleTextCommand consumed the word.
                const bool dialed = c.enterDials || !enter;
                EXPECT_EQ(invited, dialed && sipMode) << what;
                if (invited) {
                    EXPECT_EQ(sip.peerNumberSet, c.text) << what;
                }
                EXPECT_EQ(calledBack, dialed && c.digitsOnly && !sipMode) << what;
                // Ending the call and firing the call-back timer reset the controller between
                // rounds.
                dial.EndCall(2);
                dial.OnTimer(DialController::kCallBackTimer);
            }
        }
    }
}

// StartVideo always shows the video window. Without a camera it shows an error box and starts no
// preview; with one it starts the preview on the window's two pictures and clears the box.
TEST_F(DialLogic, StartVideoShowsTheWindowThenThePreviewOrTheMissingCamera) {
    host.number = "StartVideo";
    EXPECT_TRUE(dial.HandleTextCommand("StartVideo"));
    EXPECT_EQ(host.other, std::vector<std::string>{"ShowVideoWindow"});
    EXPECT_EQ(host.boxes, std::vector<std::string>{"error|No Video Device found"});
    EXPECT_FALSE(media.Called("StartVideoPreview 11 12"));

    host.other.clear();
    host.boxes.clear();
    media.hasVideoDevice = true;
    EXPECT_TRUE(dial.HandleTextCommand("StartVideo"));
    EXPECT_EQ(host.other, std::vector<std::string>{"ShowVideoWindow"});
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(media.Called("StartVideoPreview 11 12")) << "the window's local and remote pictures";
    EXPECT_EQ(host.number, "");
}

// Enter on "show" opens the community page, keeps the word in the box and still dials it over SIP
// once the audio port is ready.
TEST_F(DialLogic, EnterShowsTheCommunityPageThenDialsTheWord) {
    host.number = "show";
    dial.OnEnter();
    EXPECT_EQ(host.other, std::vector<std::string>{"ShowCommunity"});
    EXPECT_EQ(sip.peerNumberSet, "show");
    EXPECT_EQ(host.number, "show");
    FinishAudio();
    EXPECT_EQ(sip.CommandTypes(), std::vector<int>{SipCommand::e_cmd_start_call});
}

TEST_F(DialLogic, TheDialButtonNeverRunsACommandWord) {
    // The button treats these words as numbers to dial, so no page opens and no city is saved.
    // EndCall between rounds drops each attempt.
    for (const char* word : {"show", "showweather", "hide", "savecity"}) {
        host.other.clear();
        host.number = word;
        dial.OnDial();
        EXPECT_TRUE(host.other.empty()) << word;
        EXPECT_TRUE(host.city.empty()) << word;
        dial.EndCall(2);
    }
}

}  // namespace
