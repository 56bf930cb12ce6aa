// A web back-end client pointed at an in-process simulator with a primary and a backup listener,
// and a receiver that keeps copies of the replies it is given.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "tools/opsim/Simulator.h"
#include "web/JsonResponses.h"
#include "web/TextReplies.h"
#include "web/WebServerInterface.h"

namespace webtest {

// What a receiver copied out of one reply (the reply itself lives only during the call).
struct Copied {
    HttpReqType type = HTTP_REQ_NONE;
    int subType = -1;
    bool ok = false;
    WebAnswer answer = WebAnswer::kAnswered;
    std::uint64_t requestId = 0;
    std::string errorText;
    std::string body;
    std::string lastErrorOnWorker;
    std::size_t requestsSeenByServer = 0;
    std::string balance;
    std::vector<RechargeChannelRecord> channels;
    std::vector<ContactGroupRecord> groups;
    std::vector<std::string> names;  // provinces or cities
    std::vector<CityWeatherRecord> weather;
    std::vector<ChannelRecord> tabs;
    std::vector<AdSpaceRecord> adspaces;
    std::vector<FriendRecord> friends;
    std::string accid;
};

class RecordingReceiver : public CMsgReceiver {
public:
    RecordingReceiver(WebServerInterface& web, opsim::Simulator* sim) : web_(web), sim_(sim) {}
    ~RecordingReceiver() override { DetachAll(); }

    bool OnTrigger(int kind, void* data, int reserved) override {
        if (kind != e_response) {
            return CMsgReceiver::OnTrigger(kind, data, reserved);
        }
        const auto* event = static_cast<TriggerEvent*>(data);
        HttpRsp& rsp = *event->response;
        Copied c;
        c.type = *event->requestType;
        c.ok = rsp.ok;
        c.answer = rsp.answer;
        c.requestId = rsp.requestId;
        c.errorText = rsp.errorText;
        c.body = rsp.body;
        c.lastErrorOnWorker = web_.GetLastError();
        c.requestsSeenByServer = sim_ ? sim_->Log().size() : 0;
        using namespace WEB_INTERFACE;
        if (auto* j = dynamic_cast<IJsonResponse*>(&rsp)) {
            c.subType = j->subType;
        }
        if (auto* a1 = dynamic_cast<QueryBalanceRsp*>(&rsp)) {
            c.balance = a1->balance;
        } else if (auto* a2 = dynamic_cast<QueryRechargeCardInfoRsp*>(&rsp)) {
            c.channels = a2->channels;
        } else if (auto* a3 = dynamic_cast<IJsonDownloadContactsResponse*>(&rsp)) {
            c.groups = a3->groups;
        } else if (auto* a4 = dynamic_cast<IJsonQueryProvinceResponse*>(&rsp)) {
            c.names = a4->provinces;
        } else if (auto* a5 = dynamic_cast<IJsonQueryCitiesResponse*>(&rsp)) {
            c.names = a5->cities;
        } else if (auto* a6 = dynamic_cast<IJsonWeatherBriefingResponse*>(&rsp)) {
            c.weather = a6->weather;
        } else if (auto* a7 = dynamic_cast<IJsonChannelInfoResponse*>(&rsp)) {
            c.tabs = a7->channels;
        } else if (auto* a8 = dynamic_cast<IJsonAdverDetailResponse*>(&rsp)) {
            c.adspaces = a8->adspaces;
        } else if (auto* a9 = dynamic_cast<IJsonGetFriendResponse*>(&rsp)) {
            c.friends = a9->friends;
        } else if (auto* a10 = dynamic_cast<IJsonLoginResponse*>(&rsp)) {
            c.accid = a10->accid;
        }
        if (onReply) {
            onReply(c);
        }
        std::lock_guard<std::mutex> lock(lock_);
        replies_.push_back(std::move(c));
        changed_.notify_all();
        return true;
    }

    // Waits until `count` replies have arrived (at most 30 s, for a loaded machine); returns them.
    std::vector<Copied> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return replies_.size() >= count; });
        return replies_;
    }
    std::vector<Copied> Replies() {
        std::lock_guard<std::mutex> lock(lock_);
        return replies_;
    }

    std::function<void(const Copied&)> onReply;  // runs on the web worker

private:
    WebServerInterface& web_;
    opsim::Simulator* sim_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Copied> replies_;
};

class WebFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Listen("127.0.0.1", 0));
        ASSERT_TRUE(sim.Listen("127.0.0.2", 0));
        WebConfig config;
        config.primary = sim.ListenerAddress(0);
        config.backup = sim.ListenerAddress(1);
        // No test waits for this to run out (a stalled exchange is aborted): it only has to be
        // longer than a sanitizer build on a busy machine takes to answer.
        config.readTimeout = std::chrono::milliseconds(30000);
        config.deadlines = deadlines;
        web = std::make_unique<WebServerInterface>(config);
        web->SetCredentials("10000001", "", "quillo1");
        receiver = std::make_unique<RecordingReceiver>(*web, &sim);
        web->Attach(receiver.get());
    }
    void TearDown() override {
        receiver.reset();
        web.reset();
        sim.Stop();
    }
    void Override(const std::string& op, std::string body, int count = -1,
                  opsim::Override::Mode mode = opsim::Override::e_normal) {
        opsim::Override o;
        o.body = std::move(body);
        o.count = count;
        o.mode = mode;
        sim.SetOverride(op, o);
    }
    std::string Primary() const { return "http://" + sim.ListenerAddress(0); }
    opsim::SimAccount Account(const std::string& id) {
        opsim::SimAccount copy;
        sim.WithState([&](opsim::SimState& s) { copy = *s.FindAccount(id); });
        return copy;
    }

    opsim::Simulator sim;
    WebConfig::Deadlines deadlines;  // a fixture may shorten them before SetUp
    std::unique_ptr<WebServerInterface> web;
    std::unique_ptr<RecordingReceiver> receiver;
};

}  // namespace webtest
