// The account service without windows: the web client's replies are read once on its worker and
// reach the views only when the UI thread drains the mailbox, as plain values; the balance policy
// (the box the user asked for, the low-balance notice once per run); failures reported; nothing
// runs for a view or a service that is gone.
#include "core/account/AccountService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/CoreMailbox.h"
#include "tools/opsim/Simulator.h"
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
    void OnRechargeChannels(const std::vector<RechargeChannelRecord>& c) override {
        channels = c;
        Record("channels " + std::to_string(c.size()));
    }
    void OnRechargeDone(bool ok) override { Record(ok ? "recharged" : "recharge failed"); }
    void OnSmsSent(bool ok, const std::string& error) override {
        smsError = error;
        Record(ok ? "sms sent" : "sms failed");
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
        web = std::make_unique<WebServerInterface>(config);
        web->SetCredentials("10000001", "", "quillo1");
        service = std::make_unique<AccountService>(*web, mailbox);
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

    CoreMailbox mailbox;
    opsim::Simulator sim;
    std::unique_ptr<WebServerInterface> web;
    RecordingView view;
    std::unique_ptr<AccountService> service;
};

TEST_F(AccountServiceTest, RepliesFromTheWorkerReachTheViewsOnlyThroughTheDrainAsReadValues) {
    service->QueryBalance();
    service->QueryRechargeCardInfo();
    service->GetProvinces();
    service->GetWeatherBriefing("深圳");
    service->SendSms("13800000001", "hello");
    // The worker delivers all five while nobody drains: nothing reaches a view.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (mailbox.Pending() < 5 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(mailbox.Pending(), 5u);
    EXPECT_TRUE(view.log.empty());

    DrainTasks(mailbox);
    ASSERT_EQ(view.log.size(), 5u);
    EXPECT_EQ(view.log[0], "balance 12.50|3.00|15.50|12");
    EXPECT_EQ(view.log[1], "channels " + std::to_string(view.channels.size()));
    EXPECT_GE(view.channels.size(), 4u);
    EXPECT_EQ(service->LastChannels().size(), view.channels.size());
    EXPECT_EQ(view.log[2], "provinces 6");
    EXPECT_EQ(view.log[3], "weather 深圳 3");
    EXPECT_EQ(view.log[4], "sms sent");
}

TEST_F(AccountServiceTest, FailuresAreReportedAndHostileListsAreBounded) {
    // The back end's reason for a refused SMS, as it said it.
    sim.WithState([](opsim::SimState& s) { s.FindAccount("10000001")->principalCents = 0; });
    service->SendSms("13800000001", "x");
    ASSERT_TRUE(DrainUntil([&] { return Logged("sms failed") && view.smsError == "余额不足，发送失败"; }));

    // A reason of any length reaches the window cut at a character boundary.
    SmsRsp huge(
        std::string("=-=-=-=-=-") +
            [] {
                std::string s;
                for (int i = 0; i < 1000; ++i) {
                    s += "错";
                }
                return s;
            }() +
            "^~~^",
        false);
    huge.Parse();
    Deliver(*service, huge);
    DrainTasks(mailbox);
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
    EXPECT_TRUE(Logged("recharged"));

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
