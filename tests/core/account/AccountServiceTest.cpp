// The account service without windows: the web client's replies are read once on its worker and
// reach the views only when the UI thread drains the mailbox, as plain values; the balance policy
// (the box the user asked for, the low-balance notice once per run); failures reported; nothing
// runs for a view or a service that is gone.
#include "core/account/AccountService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/CoreMailbox.h"
#include "core/dial/DialPorts.h"
#include "tools/opsim/Simulator.h"
#include "web/HTTP.h"
#include "web/JsonResponses.h"
#include "web/TextReplies.h"
#include "web/WebServerInterface.h"

namespace {

using namespace WEB_INTERFACE;

// Every call, as text, checked to run on the thread that drains the mailbox.
class RecordingView : public AccountView, public AccountFrameView {
public:
    void OnBalance(const balance::Reading& b) override {
        Record("balance " + b.principal + "|" + b.bonus + "|" + b.total + "|" + std::to_string(b.wholeUnits));
    }
    void OnBalanceUnconfirmed(bool unconfirmed) override {
        Record(unconfirmed ? "unconfirmed" : "confirmed");
    }
    void OnRechargeChannels(const std::vector<RechargeChannelRecord>& c) override {
        channels = c;
        Record("channels " + std::to_string(c.size()));
    }
    void OnRechargeDone(WebResult result) override { Record(Named("recharge", result)); }
    void OnSmsWaiting(bool waiting) override { Record(waiting ? "sms waiting" : "sms not waiting"); }
    void OnSmsSent(WebResult result, const std::string& error) override {
        smsError = error;
        Record(Named("sms", result));
    }
    static std::string Named(const std::string& what, WebResult result) {
        switch (result) {
            case WebResult::kDone:
                return what + " done";
            case WebResult::kRefused:
                return what + " refused";
            case WebResult::kNotSent:
                return what + " not sent";
            case WebResult::kUnknown:
                break;
        }
        return what + " unknown";
    }
    void OnWeather(const weather::Briefing& b) override {
        briefing = b;
        Record("weather " + b.city + " " + std::to_string(b.daysGiven));
    }
    void OnPlaces(Places kind, const std::vector<std::string>& names) override {
        Record(std::string(kind == Places::Provinces ? "provinces " : "cities ") +
               std::to_string(names.size()));
    }
    bool IsLoggedIn() const override { return loggedIn; }
    void ShowBalanceBox(const std::string& text) override { Record("box " + text); }
    void ShowLowBalanceNotice() override { Record("low notice"); }
    void HideLowBalanceNotice() override { Record("low notice gone"); }

    void Record(const std::string& what) {
        EXPECT_EQ(std::this_thread::get_id(), uiThread) << what << " must run on the UI thread";
        log.push_back(what);
    }

    std::thread::id uiThread = std::this_thread::get_id();
    bool loggedIn = true;
    std::vector<std::string> log;
    std::vector<RechargeChannelRecord> channels;
    weather::Briefing briefing;
    std::string smsError;
};

// Timers fired by hand: Fire(id) runs the handler as the UI thread would while the id runs.
struct FakeTimers : DialTimers {
    std::map<int, int> running;  // id -> period
    int starts = 0;
    std::function<void(int)> fire;
    void SetHandler(std::function<void(int)> f) override { fire = std::move(f); }
    void Start(int id, int ms) override {
        running[id] = ms;
        ++starts;
    }
    void Stop(int id) override { running.erase(id); }
    bool Running(int id) override { return running.count(id) != 0; }
    void Fire(int id) {
        if (Running(id) && fire) {
            fire(id);
        }
    }
};

// The UI thread's side of the mailbox: it runs the posted tasks.
void DrainTasks(CoreMailbox& mailbox) {
    mailbox.Drain([](CoreEvent& event) {
        if (auto* task = std::get_if<UiTask>(&event); task && task->run) {
            task->run();
        }
        return true;
    });
}

// A reply as the web worker hands it to its receivers.
void Deliver(AccountService& service, HttpRsp& reply) {
    const HttpReqType type = reply.type;
    TriggerEvent event;
    event.requestType = &type;
    event.response = &reply;
    service.OnTrigger(e_response, &event, 0);
}

class AccountServiceTest : public ::testing::Test {
protected:
    AccountServiceTest() {
        mailbox.BindOwnerThread();
        mailbox.SetWaker([] {});
    }
    void SetUp() override {
        ASSERT_TRUE(sim.Listen("127.0.0.1", 0));
        WebConfig config;
        config.primary = sim.ListenerAddress(0);
        config.backup = sim.ListenerAddress(0);
        config.readTimeout = std::chrono::milliseconds(30000);
        config.deadlines.request = requestDeadline;
        web = std::make_unique<WebServerInterface>(config);
        web->SetCredentials("10000001", "", "quillo1");
        auto fakeTimers = std::make_unique<FakeTimers>();
        timers = fakeTimers.get();
        service = std::make_unique<AccountService>(*web, mailbox, std::move(fakeTimers));
        service->AddView(&view);
        service->SetFrameView(&view);
    }
    void TearDown() override {
        service.reset();
        web.reset();
        sim.Stop();
    }
    // Drains until `done` (30 s at most, for a loaded sanitizer build).
    bool DrainUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            DrainTasks(mailbox);
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool Logged(const std::string& what) const {
        return std::find(view.log.begin(), view.log.end(), what) != view.log.end();
    }
    // The user asks for the balance. The simulator's own answer is dropped from the mailbox when
    // it comes, so that the reply the test hands in is the one the service reads.
    void AskForBalance() {
        service->AskForBalance();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (mailbox.Pending() == 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(mailbox.Pending(), 1u) << "the simulator did not answer the query";
        mailbox.Drain([](CoreEvent&) { return true; });
    }
    void Balance(const std::string& sentence, bool ok = true) {
        QueryBalanceRsp reply("", ok);
        reply.balance = sentence;
        Deliver(*service, reply);
        DrainTasks(mailbox);
    }

    std::chrono::milliseconds requestDeadline{60000};  // a fixture may shorten it before SetUp
    CoreMailbox mailbox;
    opsim::Simulator sim;
    std::unique_ptr<WebServerInterface> web;
    RecordingView view;
    FakeTimers* timers = nullptr;  // the service's
    std::unique_ptr<AccountService> service;
};

TEST_F(AccountServiceTest, RepliesFromTheWorkerReachTheViewsOnlyThroughTheDrainAsReadValues) {
    service->QueryBalance();
    service->QueryRechargeCardInfo();
    service->GetProvinces();
    service->GetWeatherBriefing("深圳");
    service->SendSms("13800000001", "hello");
    EXPECT_EQ(view.log, std::vector<std::string>{"sms waiting"});  // the page shows the wait at once
    view.log.clear();
    // The worker delivers all five while nobody drains: nothing reaches a view.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (mailbox.Pending() < 5 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(mailbox.Pending(), 5u);
    EXPECT_TRUE(view.log.empty());

    DrainTasks(mailbox);
    ASSERT_EQ(view.log.size(), 6u);
    EXPECT_EQ(view.log[0], "balance 12.50|3.00|15.50|12");
    EXPECT_EQ(view.log[1], "channels " + std::to_string(view.channels.size()));
    EXPECT_GE(view.channels.size(), 4u);
    EXPECT_EQ(service->LastChannels().size(), view.channels.size());
    EXPECT_EQ(view.log[2], "provinces 6");
    EXPECT_EQ(view.log[3], "weather 深圳 3");
    EXPECT_EQ(view.log[4], "sms not waiting");
    EXPECT_EQ(view.log[5], "sms done");
}

TEST_F(AccountServiceTest, FailuresAreReportedAndHostileListsAreBounded) {
    // The back end's reason for a refused SMS, as it said it.
    sim.WithState([](opsim::SimState& s) { s.FindAccount("10000001")->principalCents = 0; });
    service->SendSms("13800000001", "x");
    ASSERT_TRUE(DrainUntil([&] { return Logged("sms refused") && view.smsError == "余额不足，发送失败"; }));

    // A reason of any length reaches the window cut at a character boundary.
    opsim::Override huge;
    huge.body = "=-=-=-=-=-";
    for (int i = 0; i < 1000; ++i) {
        huge.body += "错";
    }
    huge.body += "^~~^";
    huge.count = 1;
    sim.SetOverride("sms", huge);
    view.log.clear();
    service->SendSms("13800000001", "x");
    ASSERT_TRUE(DrainUntil([&] { return Logged("sms refused"); }));
    EXPECT_LE(view.smsError.size(), AccountService::kMaxErrorTextBytes);
    EXPECT_EQ(view.smsError.size() % 3, 0u) << "no character cut in two";

    // Thousands of places become a list a window can hold; a failed weather reply shows nothing.
    IJsonQueryProvinceResponse places(R"({"ret":0})");
    places.provinces.assign(AccountService::kMaxPlaceNames + 500, "省");
    Deliver(*service, places);
    IJsonWeatherBriefingResponse failed(R"({"ret":1})");
    failed.Parse();
    ASSERT_FALSE(failed.ok);
    Deliver(*service, failed);
    DrainTasks(mailbox);
    EXPECT_EQ(view.log.back(), "provinces " + std::to_string(AccountService::kMaxPlaceNames));

    // A briefing of one day: the days it did not give stay empty, and the view knows how many came.
    IJsonWeatherBriefingResponse oneDay(R"({"ret":0})");
    oneDay.subType = 3;
    DayWeatherRecord day;
    day.lt = -3;
    day.ht = 5;
    day.wc = 7;
    oneDay.weather = {CityWeatherRecord{"北京", 1, {day}}};
    Deliver(*service, oneDay);
    DrainTasks(mailbox);
    EXPECT_EQ(view.log.back(), "weather 北京 1");
    EXPECT_EQ(weather::TemperatureText(view.briefing.days[0]), "-3℃～5℃");
    EXPECT_EQ(view.briefing.days[1].code, 0);
}

TEST_F(AccountServiceTest, ABalanceTheUserAskedForShowsItsBoxAlsoWhenTheQueryFails) {
    // Nobody asked: a failed reply is logged, not shown, and is no low balance.
    Balance("", false);
    EXPECT_TRUE(view.log.empty());
    EXPECT_TRUE(service->LowBalanceCheckPending());

    AskForBalance();
    Balance("", false);
    EXPECT_EQ(view.log, std::vector<std::string>{std::string("box ") + AccountService::kBalanceFailed});
    EXPECT_FALSE(service->BalanceQueryPending());

    // The whole sentence, whatever its form; the windows have their cuts first.
    view.log.clear();
    AskForBalance();
    Balance("余额查询结果");
    EXPECT_EQ(view.log, (std::vector<std::string>{"balance |||0", "box 查询结果：余额查询结果"}));
}

TEST_F(AccountServiceTest, LowBalanceNoticeWaitsForTheLoginShowsOnceAndGoesWithARecharge) {
    view.loggedIn = false;
    Balance("本金：1.99元，赠送：0元，合计：1.99元");
    EXPECT_EQ(view.log, std::vector<std::string>{"balance 1.99元|0元|1.99元|1"});
    EXPECT_TRUE(service->LowBalanceCheckPending());
    view.loggedIn = true;
    view.log.clear();
    Balance("本金：0.50元，赠送：0元，合计：0.50元");
    EXPECT_EQ(view.log, (std::vector<std::string>{"balance 0.50元|0元|0.50元|0", "low notice"}));
    EXPECT_FALSE(service->LowBalanceCheckPending());

    // Still low: the notice stays. The first balance of 2 or more, whoever asked, takes it away.
    view.log.clear();
    Balance("本金：1元，赠送：0元，合计：1元");
    AskForBalance();
    Balance("本金：52.50元，赠送：0元，合计：52.50元");
    EXPECT_EQ(view.log, (std::vector<std::string>{"balance 1元|0元|1元|1", "balance 52.50元|0元|52.50元|52",
                                                  "low notice gone",
                                                  "box 查询结果：本金：52.50元，赠送：0元，合计：52.50元"}));
    // Shown at most once per run.
    view.log.clear();
    Balance("本金：0元，赠送：0元，合计：0元");
    EXPECT_EQ(view.log, std::vector<std::string>{"balance 0元|0元|0元|0"});
}

TEST_F(AccountServiceTest, ARechargeAnswersItsDialogAndQueuesTheNewBalance) {
    AccountService::CardRecharge card;
    card.cardKind = 0;
    card.cardNumber = "123456789012345";
    card.cardPassword = "87654321";
    card.amount = "50";
    service->Recharge(view, card);
    ASSERT_TRUE(DrainUntil([&] { return Logged("balance 62.50|3.00|65.50|62"); }));
    EXPECT_TRUE(Logged("recharge done"));

    // A dialog that went before the answer hears nothing of it.
    RecordingView gone;
    service->AddView(&gone);
    service->Recharge(gone, card);
    service->RemoveView(&gone);
    ASSERT_TRUE(DrainUntil([&] {
        bool booked = false;
        sim.WithState(
            [&](opsim::SimState& s) { booked = s.FindAccount("10000001")->principalCents == 11250; });
        return booked;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    DrainTasks(mailbox);
    EXPECT_TRUE(gone.log.empty());
}

TEST_F(AccountServiceTest, WhatWasPostedBeforeTheServiceWentIsDroppedUnrun) {
    Balance("本金：5元，赠送：0元，合计：5元");
    view.log.clear();
    QueryBalanceRsp reply("", true);
    reply.balance = "本金：9元，赠送：0元，合计：9元";
    Deliver(*service, reply);
    ASSERT_EQ(mailbox.Pending(), 1u);
    service.reset();
    DrainTasks(mailbox);
    EXPECT_TRUE(view.log.empty());
}

TEST_F(AccountServiceTest, SitePagesGoToTheBrowserItWasGiven) {
    std::vector<std::string> opened;
    service->SetBrowser([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    service->OpenWebRechargePage(100);
    service->OpenZfbRechargePage(30);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].rfind("http://" + sim.ListenerAddress(0) + "/interFace.do?", 0), 0u) << opened[0];
    EXPECT_NE(opened[0].find("type=web"), std::string::npos);
    EXPECT_NE(opened[0].find("&fee=100"), std::string::npos);
    EXPECT_NE(opened[1].find("type=zfb"), std::string::npos);
    EXPECT_EQ(service->SiteBase(), "http://" + sim.ListenerAddress(0));
    EXPECT_EQ(service->Account(), "10000001");
}

}  // namespace

// The back end refuses, cannot be reached (its listener down: nothing is carried out) or holds
// its answer past the client's deadline (carried out all the same): the windows hear which.
class SilentAccountBackEnd : public AccountServiceTest {
protected:
    SilentAccountBackEnd() { requestDeadline = std::chrono::milliseconds(1500); }

    enum Fault { kNone, kListenerDown, kHeld };
    void Set(Fault fault) {
        if (fault == kListenerDown) {
            sim.SetListenerUp(0, false);
        } else if (fault == kHeld) {
            sim.SetHold(true);
        }
    }
    void Clear() {
        ASSERT_TRUE(sim.SetListenerUp(0, true));
        sim.SetHold(false);
    }
    opsim::SimAccount Account() {
        opsim::SimAccount copy;
        sim.WithState([&](opsim::SimState& s) { copy = *s.FindAccount("10000001"); });
        return copy;
    }
    bool BalanceShown() const {
        return std::any_of(view.log.begin(), view.log.end(),
                           [](const std::string& e) { return e.rfind("balance ", 0) == 0; });
    }
};

TEST_F(SilentAccountBackEnd, AnSmsIsSentOnceWhileItWaitsAndItsAnswerSaysWhatHappened) {
    const struct {
        const char* recipients;
        Fault fault;
        const char* told;
        bool sent;     // the back end sent (and charged) it
        bool balance;  // the balance is asked for afterwards: it was, or may have been, charged
    } rows[] = {
        {"13900000001", kNone, "sms done", true, true},
        {"12a", kNone, "sms refused", false, false},
        {"13900000001", kListenerDown, "sms not sent", false, false},
        {"13900000001", kHeld, "sms unknown", true, true},
    };
    for (const auto& row : rows) {
        view.log.clear();
        const std::size_t before = Account().smsLog.size();
        Set(row.fault);
        EXPECT_TRUE(service->SendSms(row.recipients, "hello")) << row.told;
        EXPECT_TRUE(service->SmsWaiting()) << row.told;
        // More presses while it waits send nothing more.
        EXPECT_FALSE(service->SendSms(row.recipients, "hello")) << row.told;
        EXPECT_FALSE(service->SendSms(row.recipients, "hello")) << row.told;
        ASSERT_TRUE(DrainUntil([&] { return Logged(row.told); })) << row.told;
        Clear();
        EXPECT_FALSE(service->SmsWaiting()) << row.told;
        EXPECT_EQ(view.log[0], "sms waiting") << row.told;
        EXPECT_EQ(view.log[view.log.size() - 2], "sms not waiting") << row.told;
        EXPECT_EQ(Account().smsLog.size() - before, row.sent ? 1u : 0u) << row.told;
        if (row.balance) {
            EXPECT_TRUE(DrainUntil([&] { return BalanceShown(); })) << row.told;
        }
        EXPECT_EQ(view.smsError.empty(), std::string(row.told) != "sms refused") << row.told;
    }

    // The session ends while an SMS waits: its answer, when it comes, tells nobody.
    view.log.clear();
    sim.SetHold(true);
    ASSERT_TRUE(service->SendSms("13900000001", "late"));
    service->EndSession();
    EXPECT_FALSE(service->SmsWaiting());
    EXPECT_EQ(view.log, (std::vector<std::string>{"sms waiting", "sms not waiting"}));
    sim.SetHold(false);
    ASSERT_TRUE(DrainUntil([&] { return Account().smsLog.back() == "13900000001|late"; }));
    service->QueryBalance();  // its reply comes after the SMS's
    ASSERT_TRUE(DrainUntil([&] { return BalanceShown(); }));
    EXPECT_EQ(view.log.size(), 3u) << view.log.back();
    EXPECT_TRUE(service->SendSms("13900000001", "again"));
}

TEST_F(SilentAccountBackEnd, ARechargeTellsARefusalFromANotSentAndAnUnansweredOne) {
    const struct {
        const char* card;
        Fault fault;
        const char* told;
        bool booked;
    } rows[] = {
        {"123456789012345", kNone, "recharge done", true},
        {"12ab", kNone, "recharge refused", false},
        {"123456789012345", kListenerDown, "recharge not sent", false},
        {"123456789012345", kHeld, "recharge unknown", true},
    };
    for (const auto& row : rows) {
        view.log.clear();
        const std::size_t before = Account().rechargeLog.size();
        AccountService::CardRecharge card;
        card.cardKind = 0;
        card.cardNumber = row.card;
        card.cardPassword = "87654321";
        card.amount = "30";
        Set(row.fault);
        service->Recharge(view, card);
        ASSERT_TRUE(DrainUntil([&] { return Logged(row.told); })) << row.told;
        Clear();
        EXPECT_EQ(Account().rechargeLog.size() - before, row.booked ? 1u : 0u) << row.told;
        if (row.booked) {
            // Booked, or perhaps booked: the new balance is asked for and shown.
            EXPECT_TRUE(DrainUntil([&] { return BalanceShown(); })) << row.told;
        }
    }
}

// A back end that stopped reading and goes on serves what piled up in any order: the balance
// asked right after an SMS or a recharge that got no answer may be served before the back end
// carries it out, or after. Either way the windows hear the balance as unconfirmed until a query
// asked once the request can no longer be pending has been answered, and end showing what the
// back end holds.
class UnconfirmedBalance : public SilentAccountBackEnd {
protected:
    // The next `op` is never answered; carried out now, or left for Replay.
    void NeverAnswered(const char* op, bool carriedOut) {
        opsim::Override hang;
        hang.mode = opsim::Override::e_hang;
        hang.count = 1;
        hang.carriedOut = carriedOut;
        sim.SetOverride(op, hang);
    }
    // The back end gets to the request of `op` that it left waiting: the same bytes once more.
    void Replay(const std::string& op) {
        const auto log = sim.Log();
        const auto it =
            std::find_if(log.rbegin(), log.rend(), [&](const opsim::LoggedRequest& r) { return r.op == op; });
        ASSERT_NE(it, log.rend()) << op;
        Utility::HTTP http(Utility::Url::FromUtf8("http://" + it->listener + it->target),
                           Utility::HTTP::e_post);
        std::string answer;
        ASSERT_EQ(http.SendRequest(it->body, answer), 0) << op;
        ASSERT_EQ(answer.rfind("=-=-=-=-=-0", 0), 0u) << op << ": " << answer;
    }
    // Sends the SMS or the recharge and waits for its "unknown" and the balance asked after it.
    void SendUnanswered(const std::string& op) {
        if (op == "sms") {
            ASSERT_TRUE(service->SendSms("13900000001", "hello"));
        } else {
            AccountService::CardRecharge card;
            card.cardKind = 0;
            card.cardNumber = "123456789012345";
            card.cardPassword = "87654321";
            card.amount = "30";
            service->Recharge(view, card);
        }
        const std::string told = op == "sms" ? "sms unknown" : "recharge unknown";
        ASSERT_TRUE(DrainUntil([&] { return Logged(told) && BalanceShown(); })) << op;
    }
    std::string ServerPrincipal() {
        const long long cents = Account().principalCents;
        char text[32];
        std::snprintf(text, sizeof text, "%lld.%02lld", cents / 100, cents % 100);
        return text;
    }
    // The principal of the last balance the windows were given.
    std::string ShownPrincipal() const {
        for (auto it = view.log.rbegin(); it != view.log.rend(); ++it) {
            if (it->rfind("balance ", 0) == 0) {
                return it->substr(8, it->find('|') - 8);
            }
        }
        return {};
    }
    // Fires the settle timer and waits for the windows to hear the balance confirmed.
    bool Settle() {
        if (!timers->Running(AccountService::kSettleTimer)) {
            return false;
        }
        timers->Fire(AccountService::kSettleTimer);
        return DrainUntil([&] { return Logged("confirmed"); });
    }
};

TEST_F(UnconfirmedBalance, EndsAsTheServersWhicheverTheBackEndServesFirst) {
    const struct {
        const char* op;
        bool balanceFirst;  // the balance asked right after is served before the request is carried out
    } rows[] = {
        {"sms", true},
        {"sms", false},
        {"rechargeCard", true},
        {"rechargeCard", false},
    };
    for (const auto& row : rows) {
        const std::string name =
            std::string(row.op) + (row.balanceFirst ? ", balance first" : ", balance after");
        view.log.clear();
        const std::string before = ServerPrincipal();
        NeverAnswered(row.op, !row.balanceFirst);
        SendUnanswered(row.op);
        // From the unknown answer on, every balance shown is marked.
        const auto unconfirmed = std::find(view.log.begin(), view.log.end(), "unconfirmed");
        const auto firstBalance = std::find_if(view.log.begin(), view.log.end(), [](const std::string& e) {
            return e.rfind("balance ", 0) == 0;
        });
        EXPECT_LT(unconfirmed, firstBalance) << name;
        EXPECT_TRUE(service->BalanceUnconfirmed()) << name;
        if (row.balanceFirst) {
            EXPECT_EQ(ShownPrincipal(), before) << name << ": the balance served first leaves it out";
            Replay(row.op);
        }
        const std::string server = ServerPrincipal();
        EXPECT_NE(server, before) << name;
        EXPECT_FALSE(Logged("confirmed")) << name;

        ASSERT_TRUE(Settle()) << name;
        EXPECT_EQ(ShownPrincipal(), server) << name;
        EXPECT_EQ(view.log.back(), "confirmed") << name;
        EXPECT_FALSE(service->BalanceUnconfirmed()) << name;
        EXPECT_FALSE(timers->Running(AccountService::kSettleTimer)) << name;
    }
}

// The settling query itself unanswered, and a second SMS that goes unanswered while the first
// leaves the balance unconfirmed: a balance asked before the back end's last silence, or before
// it was seen answering after it, confirms nothing, however it is answered.
TEST_F(UnconfirmedBalance, OnlyABalanceAskedAfterTheLastSilenceConfirms) {
    NeverAnswered("sms", true);
    SendUnanswered("sms");
    ASSERT_EQ(timers->running[AccountService::kSettleTimer], 1500) << "one request deadline";

    // The back end is silent again when the settling query goes: it stays unconfirmed and the
    // wait starts again.
    int starts = timers->starts;
    sim.SetHold(true);
    timers->Fire(AccountService::kSettleTimer);
    ASSERT_TRUE(DrainUntil([&] { return timers->starts == starts + 1; }));
    sim.SetHold(false);
    EXPECT_TRUE(service->BalanceUnconfirmed());
    EXPECT_FALSE(Logged("confirmed"));

    // The first answer after that silence only shows that the back end answers again: the wait
    // starts from it.
    view.log.clear();
    starts = timers->starts;
    timers->Fire(AccountService::kSettleTimer);
    ASSERT_TRUE(DrainUntil([&] { return BalanceShown(); }));
    EXPECT_FALSE(Logged("confirmed")) << "asked while the back end may still have been silent";
    EXPECT_TRUE(service->BalanceUnconfirmed());
    EXPECT_EQ(timers->starts, starts + 1);

    // A second SMS without an answer while the settling query waits behind it.
    view.log.clear();
    NeverAnswered("sms", true);
    ASSERT_TRUE(service->SendSms("13900000001", "second"));
    starts = timers->starts;
    timers->Fire(AccountService::kSettleTimer);
    ASSERT_TRUE(DrainUntil([&] {
        return Logged("sms unknown") &&
               std::count_if(view.log.begin(), view.log.end(),
                             [](const std::string& e) { return e.rfind("balance ", 0) == 0; }) == 2;
    }));
    EXPECT_GT(timers->starts, starts);
    EXPECT_FALSE(Logged("confirmed")) << "asked before the second SMS was given up";
    EXPECT_EQ(Account().smsLog.size(), 2u);

    ASSERT_TRUE(Settle());
    EXPECT_EQ(ShownPrincipal(), ServerPrincipal());
    EXPECT_EQ(ShownPrincipal(), "12.30");
}

// Windows that come and go, the fall back and the exit while the balance is unconfirmed.
TEST_F(UnconfirmedBalance, WindowsSessionAndExitWhileTheSettlingQueryWaits) {
    NeverAnswered("rechargeCard", true);
    SendUnanswered("rechargeCard");

    // A window opened meanwhile hears at once that the balance is unconfirmed; one closed hears
    // nothing more.
    RecordingView opened;
    service->AddView(&opened);
    EXPECT_EQ(opened.log, std::vector<std::string>{"unconfirmed"});
    RecordingView closed;
    service->AddView(&closed);
    service->RemoveView(&closed);
    // The balance box the user asks for says so too.
    service->AskForBalance();
    ASSERT_TRUE(DrainUntil([&] {
        return Logged("box 查询结果：本金余额：42.50，赠送金额：3.00，总余额：45.50（待确认）");
    })) << view.log.back();

    // The session ends while the settling query waits: the query still confirms the balance.
    sim.SetHold(true);
    timers->Fire(AccountService::kSettleTimer);
    service->EndSession();
    EXPECT_TRUE(service->BalanceUnconfirmed());
    sim.SetHold(false);
    ASSERT_TRUE(DrainUntil([&] { return Logged("confirmed"); }));
    EXPECT_EQ(opened.log.back(), "confirmed");
    EXPECT_EQ(closed.log, std::vector<std::string>{"unconfirmed"});
    service->RemoveView(&opened);

    // The program ends while a settling query waits: what comes after runs for nobody.
    NeverAnswered("sms", true);
    SendUnanswered("sms");
    view.log.clear();
    sim.SetHold(true);
    timers->Fire(AccountService::kSettleTimer);
    service.reset();
    timers = nullptr;
    sim.SetHold(false);
    web.reset();
    DrainTasks(mailbox);
    EXPECT_TRUE(view.log.empty());
}
