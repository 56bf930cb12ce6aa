// The application core as the windows see it: engine events from other threads reach the views
// only when the UI thread drains the mailbox, in order; a worker's synchronous question is answered
// on the UI thread; a worker that outlives the core is refused, never served by a dead core.
#include "core/AppCore.h"

#include <gtest/gtest.h>

#include "app/LocalAddressList.h"
#include "core/LoginWorker.h"
#include "core/registration/SipRegistrationEngines.h"
#include "tests/core/RegistrationFakes.h"
#include "web/HttpRsp.h"
#include "web/JsonResponses.h"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/ScopedEnv.h"
#include "tests/support/LoopbackUdpSocket.h"
#include "tests/support/PeerProcess.h"

namespace {

// Records only registration outcomes, as strings; timers are ignored, so no alarm fires during
// these tests.
class RecordingView : public RegistrationView {
public:
    void ArmTimer(RegistrationTimer, int) override {}
    void DisarmTimer(RegistrationTimer) override {}
    void OnLoginSucceeded(bool) override { log.push_back("registered"); }
    void OnRegisterFailed(int code, bool) override { log.push_back("failed " + std::to_string(code)); }
    void OnRegisterNoResponse(bool) override { log.push_back("no response"); }
    std::vector<std::string> log;
};

// Builds one SIP notification. Only the type, code and line vary between calls; every event
// carries the same text.
SNotifyMsg Event(int type, int code, int line) {
    SNotifyMsg m;
    m.type = type;
    m.code = code;
    m.lineId = line;
    m.SetText("10000002");
    return m;
}

// The data folder variable points into the temporary folder before the core is built in the
// constructor body. The waker only counts wake-ups, so nothing drains until a test calls Drain.
struct CoreFixture : ::testing::Test {
    CoreFixture() : data("QUILLO_DATA_DIR", dir.File("data")) {
        core = std::make_unique<AppCore>();
        core->Mailbox().SetWaker([this] { ++wakes; });
        core->AttachViews(&view, nullptr);
    }
    // The destructor dereferences core, so a test that resets the core must build a new one before
    // it ends.
    ~CoreFixture() override { core->AttachViews(nullptr, nullptr); }

    testsupport::TempDir dir;
    ScopedEnv data;
    std::atomic<int> wakes{0};
    RecordingView view;
    std::unique_ptr<AppCore> core;
};

TEST_F(CoreFixture, ASipEventFromTheStacksThreadReachesTheDialServiceOnlyThroughTheDrain) {
    DialService& dial = core->Dial();
    const std::string idle = dial.StatusText();
    // Both events are queued from a thread other than the test's, as a SIP stack would send them.
    std::thread sipThread([this] {
        core->Pump().QueueSipNotify(Event(SNotifyMsg::e_reg_ok, 200, 1));
        core->Pump().QueueSipNotify(Event(SNotifyMsg::e_call_ringing, 180, 1200));
    });
    sipThread.join();
    EXPECT_EQ(dial.StatusText(), idle) << "nothing runs before the UI thread drains";
    EXPECT_TRUE(dial.Calls().empty());
    // At least one wake-up is expected, not exactly two, since one wake may serve several posts.
    EXPECT_GE(wakes.load(), 1);
    core->Drain();
    EXPECT_EQ(view.log, std::vector<std::string>{"registered"});
    EXPECT_EQ(dial.StatusText(), "等待对方接听......");
    ASSERT_EQ(dial.Calls().size(), 1u);
    EXPECT_EQ(dial.Calls()[0].lineId, 1200);
    // A failure on the same line, once drained, replaces the ringing status with the failure's
    // text.
    core->Pump().QueueSipNotify(Event(SNotifyMsg::e_call_fail, 404, 1200));
    core->Drain();
    EXPECT_EQ(dial.StatusText(), "被叫不可达，请按拨号规则检查号码格式");
}

// The core's drain hands an IM event from the session's thread to the IM service, whose model
// changes on the UI thread; the phone book's replies reach its view the same way.
TEST_F(CoreFixture, IMEventsAndPhoneBookRepliesReachTheirServicesThroughTheDrain) {
    // Counts the groups merged into the phone book's view, without keeping them.
    struct Groups : PhoneBookView {
        std::size_t merged = 0;
        void MergeContactGroups(const std::vector<ContactGroupRecord>& groups) override {
            merged += groups.size();
        }
    } phoneBook;
    core->PhoneBook().AttachView(&phoneBook);
    core->Im().Model().SetAccount("10001", "pw");
    std::thread sessionThread([this] {
        auto connected = std::make_unique<IMEvent>();
        connected->kind = IMEV_CONNECTED;
        // The IM event is posted from its own thread and must be accepted.
        EXPECT_TRUE(core->Im().PostIMEvent(std::move(connected)));
    });
    sessionThread.join();
    // A parsed contacts reply with two groups, handed to the phone book from a web worker thread.
    WEB_INTERFACE::IJsonDownloadContactsResponse reply(R"({"grps":[{"grpid":2},{"grpid":3}]})");
    reply.Parse();
    const HttpReqType type = HTTP_REQ_JSON_CONTACTS;
    TriggerEvent event{1, nullptr, &type, &reply};
    std::thread webWorker([&] { core->PhoneBook().OnTrigger(e_response, &event, 0); });
    webWorker.join();
    // Before the drain, neither the IM login nor the merge has happened.
    EXPECT_FALSE(core->Im().LoggedIn());
    EXPECT_EQ(phoneBook.merged, 0u);
    core->Drain();
    EXPECT_TRUE(core->Im().LoggedIn());
    EXPECT_EQ(phoneBook.merged, 2u);
    // The local view is detached before it goes out of scope.
    core->PhoneBook().AttachView(nullptr);
}

// A web reply the main window acts on passes the core's forwarder to the attached view: the
// answer to a call-back request reaches it on the UI thread.
TEST_F(CoreFixture, ACallBackAnswerReachesTheWebViewThroughTheDrain) {
    // Records each call-back answer as "ok " or "failed " followed by its text.
    struct CallBackView : WebReplyTarget {
        void AddChannelTab(const std::string&, const std::string&) override {}
        void ShowAdPicture(const std::string&) override {}
        void SetFriendCandidates(const std::vector<FriendRecord>&) override {}
        void RequestNextFriendPage() override {}
        void OnCallBackReply(bool ok, const std::string& text) override {
            answers.push_back((ok ? "ok " : "failed ") + text);
        }
        std::vector<std::string> answers;
    } web;
    core->AttachViews(&view, &web);
    // The reply's third argument is false; after the drain it reaches the view as a failure with
    // empty text.
    HttpRsp reply(HTTP_REQ_CALLBACK, "", false);
    const HttpReqType type = HTTP_REQ_CALLBACK;
    TriggerEvent event{1, nullptr, &type, &reply};
    std::thread webWorker([&] { core->OnTrigger(e_response, &event, 0); });
    webWorker.join();
    EXPECT_TRUE(web.answers.empty());
    core->Drain();
    EXPECT_EQ(web.answers, std::vector<std::string>{"failed "});
    // The web view is detached again because it is local to this test.
    core->AttachViews(&view, nullptr);
}

TEST_F(CoreFixture, AWorkersQuestionIsAnsweredOnTheUiThread) {
    std::atomic<bool> cancelled{false};
    std::optional<std::thread::id> answeredOn;
    std::atomic<bool> answered{false};
    // Call blocks the worker until the UI side runs the lambda, which returns the id of the thread
    // that ran it.
    std::thread worker([&] {
        answeredOn = core->SharedMailbox()->Call<std::thread::id>([] { return std::this_thread::get_id(); },
                                                                  cancelled);
        answered = true;
    });
    // The test thread plays the UI thread here, draining until the worker has its answer.
    while (!answered) {
        core->Drain();
        std::this_thread::yield();
    }
    worker.join();
    ASSERT_TRUE(answeredOn.has_value());
    // Reading answeredOn after join is ordered by the join.
    EXPECT_EQ(*answeredOn, std::this_thread::get_id());
}

// The shared mailbox outlives the core. Afterwards a post is refused and a call returns no value,
// without running its task and without waiting.
TEST_F(CoreFixture, AWorkerThatOutlivesTheCoreIsRefused) {
    std::shared_ptr<CoreMailbox> kept = core->SharedMailbox();
    core->AttachViews(nullptr, nullptr);
    core.reset();
    std::atomic<bool> cancelled{false};
    bool ran = false;
    std::thread worker([&] {
        EXPECT_FALSE(kept->Post(UiTask{[&] { ran = true; }}));
        EXPECT_FALSE(kept->Call<int>([] { return 1; }, cancelled).has_value());
    });
    worker.join();
    EXPECT_FALSE(ran);
    // A new core is built so that the fixture's destructor has one to detach from.
    core = std::make_unique<AppCore>();  // the fixture's teardown detaches from a live core
}

// A login host whose first step does not return until the login is cancelled: the worker is
// busy when its owner goes.
class StalledLoginHost : public LoginHost {
public:
    // The first SetStatusText blocks until the shared flag is cancelled or 30 s pass. Every later
    // call to any step counts in laterSteps, so the test can prove that no step followed the
    // cancel.
    explicit StalledLoginHost(std::shared_ptr<std::atomic<bool>> cancelled)
        : cancelled_(std::move(cancelled)) {}
    void SetStatusText(const std::string&) override {
        // exchange marks the first entry and tells later calls apart in one atomic step.
        if (entered.exchange(true)) {
            ++laterSteps;
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!cancelled_->load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void EnableLoginButton(bool) override { ++laterSteps; }
    void ApplyLoginReply(const LoginReplyCopy&) override { ++laterSteps; }
    void ApplySettings(const PreferenceSetting&) override { ++laterSteps; }
    void SetSipServers(const std::string&, const std::string&, const std::string&) override { ++laterSteps; }
    bool CheckUpdate() override {
        ++laterSteps;
        return false;
    }
    void StopSip(const PreferenceSetting&) override { ++laterSteps; }
    void StartSip() override { ++laterSteps; }
    void StartRegistration() override { ++laterSteps; }
    void ShowLoginFailure(int) override { ++laterSteps; }

    std::atomic<bool> entered{false};
    std::atomic<int> laterSteps{0};

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

// Starts a login whose host stalls in its first step, then destroys the core while the worker is
// stuck there.
TEST_F(CoreFixture, DestroyingTheCoreMidLoginCancelsTheWorkerAndJoinsIt) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto host = std::make_shared<StalledLoginHost>(cancelled);
    LoginWorker::Start(std::make_shared<LoginWorker>(host, LoginInput{}, core->Media(), cancelled),
                       core->LoginThreads());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits until the worker is inside the stalled step, so the core is torn down mid-login and
    // not before the login began.
    while (!host->entered.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(host->entered.load());
    core->AttachViews(nullptr, nullptr);
    core.reset();
    EXPECT_TRUE(cancelled->load()) << "the core cancels the login it owns";
    EXPECT_EQ(LoginWorker::RunningCount(), 0) << "the worker's thread ended before the core was gone";
    EXPECT_EQ(host->laterSteps.load(), 0) << "a cancelled login takes no further step";
    core = std::make_unique<AppCore>();  // the fixture's teardown detaches from a live core
}

// The registrar's side by hand: the next datagram within a few seconds (empty: none came), and a
// 200 built from a REGISTER's headers.
std::string ReceiveWithin(const testsupport::LoopbackUdpSocket& s, int ms) {
    // Waits up to ms for one datagram; on a timeout or a poll error it returns an empty string.
    pollfd p{s.fd(), POLLIN, 0};
    return ::poll(&p, 1, ms) == 1 ? s.Receive() : std::string();
}

// Skips the request line, then copies the Via, From, To, Call-ID and CSeq headers until the blank
// line ending the headers. rfind(name, 0) == 0 is a prefix test.
std::string OkTo(const std::string& request) {
    std::string ok = "SIP/2.0 200 OK\r\n";
    size_t pos = request.find("\r\n") + 2;
    while (pos < request.size()) {
        const size_t end = request.find("\r\n", pos);
        const std::string line = request.substr(pos, end - pos);
        if (line.empty()) {
            break;
        }
        for (const char* name : {"Via:", "From:", "To:", "Call-ID:", "CSeq:"}) {
            if (line.rfind(name, 0) == 0) {
                ok += line + "\r\n";
            }
        }
        pos = end + 2;
    }
    // Expires 360 and an empty body complete the 200.
    return ok + "Expires: 360\r\nContent-Length: 0\r\n\r\n";
}

// A registrar that restarted has forgotten our binding: the 50 s keep-alive refreshes the
// registration, so it is back within a minute rather than at the refresh minutes later. The
// registration service drives the program's SIP stack here, on a hand-driven clock.
TEST_F(CoreFixture, TheKeepAliveRefreshesTheRegistration) {
    // The registrar is a plain loopback socket, and time moves only when the test advances the
    // manual clock.
    testsupport::LoopbackUdpSocket registrar;
    SIP_Control& sip = core->Sip();
    LocalAddressList addresses([] { return std::vector<std::string>{"127.0.0.1"}; });
    SipRegistrationEngines engines(sip, addresses);
    ManualSipClock clock;
    regtest::FakeView alarms;
    alarms.clock = &clock;
    RegistrationService registration(engines, core->Settings(), clock);
    registration.SetView(&alarms);
    core->Settings().UserName = "alice";
    core->Settings().Password = "alicepw";
    core->Settings().SipServerIp = "127.0.0.1";
    core->Settings().SipServerPort = static_cast<std::uint16_t>(registrar.port());
    core->Settings().LocalSipPort = static_cast<std::uint16_t>(testsupport::FreeUdpPort());
    registration.ConfigureAndStop();
    registration.StartModule();
    // A minute passes before any registration: no keep-alive may be armed and no datagram may
    // reach the registrar.
    clock.Advance(60000);
    EXPECT_TRUE(alarms.armed.empty()) << "nothing to keep alive before the first registration";
    EXPECT_EQ(ReceiveWithin(registrar, 300), "");
    registration.Register();
    const std::string first = ReceiveWithin(registrar, 3000);
    ASSERT_EQ(first.rfind("REGISTER ", 0), 0u) << first;
    // The 200 goes to the port the SIP stack actually bound.
    registrar.SendTo(sip.BoundAddress().port, OkTo(first));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The stack takes the reply on its own thread, so the test polls for up to 10 s.
    while (!sip.IsRegistered() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(sip.IsRegistered());
    core->Drain();
    SNotifyMsg ok;
    ok.type = SNotifyMsg::e_reg_ok;
    // The test hands e_reg_ok to the registration service directly, which arms the keep-alive.
    registration.OnSipEvent(ok);
    ASSERT_EQ(alarms.armed.count(RegistrationTimer::kKeepAlive), 1u);
    // The keep-alive is due 50000 ms after the clock's current time.
    EXPECT_EQ(alarms.armed[RegistrationTimer::kKeepAlive], clock.NowMs() + 50000);
    clock.Advance(50000);
    registration.OnTimer(RegistrationTimer::kKeepAlive);
    const std::string refresh = ReceiveWithin(registrar, 3000);
    EXPECT_EQ(refresh.rfind("REGISTER ", 0), 0u) << refresh;
    // CSeq 2 marks the refresh as a new REGISTER following the first, not a resend of it.
    EXPECT_NE(refresh.find("CSeq: 2 REGISTER"), std::string::npos) << refresh;
    sip.StopModule();
}

}  // namespace
