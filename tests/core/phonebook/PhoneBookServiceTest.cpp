// The phone-book service without windows: requests go to the web port from any thread; the back
// end's replies, read on the web worker while they live, reach the phone book's view on the UI
// thread through the mailbox as copied groups, and only the replies that carry groups do.
#include "core/phonebook/PhoneBookService.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "core/CoreMailbox.h"
#include "web/JsonResponses.h"

namespace {

using namespace WEB_INTERFACE;

struct RecordingWeb : PhoneBookWeb {
    std::mutex lock;
    std::vector<std::string> sent;
    std::uint64_t Record(const char* verb, const std::vector<ContactGroupRecord>& groups) {
        std::lock_guard<std::mutex> hold(lock);
        sent.push_back(std::string(verb) + " " + std::to_string(groups.size()));
        return sent.size();
    }
    std::uint64_t AddContacts(const std::vector<ContactGroupRecord>& g) override { return Record("add", g); }
    std::uint64_t ModifyContacts(const std::vector<ContactGroupRecord>& g) override {
        return Record("modify", g);
    }
    std::uint64_t DeleteContacts(const std::vector<ContactGroupRecord>& g) override {
        return Record("delete", g);
    }
    std::uint64_t DownloadContacts() override { return Record("download", {}); }
};

struct RecordingView : PhoneBookView {
    std::thread::id uiThread = std::this_thread::get_id();
    std::vector<std::vector<ContactGroupRecord>> merged;
    int replaced = 0;
    std::vector<bool> waiting;
    void MergeContactGroups(const std::vector<ContactGroupRecord>& groups) override {
        EXPECT_EQ(std::this_thread::get_id(), uiThread) << "the phone book merges on the UI thread";
        merged.push_back(groups);
    }
    void ReplaceContactGroups(const std::vector<ContactGroupRecord>&) override { ++replaced; }
    void ShowChangesWaiting(bool on) override { waiting.push_back(on); }
};

// The reload's pause, fired by hand.
struct HandTimers : DialTimers {
    std::map<int, int> running;  // id -> pause in ms
    std::function<void(int)> fire;
    void SetHandler(std::function<void(int)> f) override { fire = std::move(f); }
    void Start(int id, int ms) override { running[id] = ms; }
    void Stop(int id) override { running.erase(id); }
    bool Running(int id) override { return running.count(id) != 0; }
};

struct PhoneBookFixture : ::testing::Test {
    PhoneBookFixture() {
        mailbox->BindOwnerThread();
        mailbox->SetWaker([] {});
        service.AttachView(&view);
    }
    ~PhoneBookFixture() override { mailbox->Close(); }
    void Drain() {
        mailbox->Drain([](CoreEvent& event) {
            if (auto* task = std::get_if<UiTask>(&event)) {
                task->run();
            }
            return true;
        });
    }

    std::shared_ptr<CoreMailbox> mailbox = std::make_shared<CoreMailbox>();
    RecordingWeb web;
    RecordingView view;
    PhoneBookService service{mailbox, web};
};

TEST_F(PhoneBookFixture, RepliesWithGroupsReachTheViewAsCopiesOnTheUiThread) {
    const struct {
        int sub;  // 2 download, 3 add, 0 modify or delete
        const char* body;
        std::size_t groups;  // 0: nothing reaches the view
    } cases[] = {
        {2, R"({"ret":1,"grps":[{"grpid":1,"cons":[{"id":5,"name":"a","phone":"1"}]},{"grpid":2}]})", 2},
        {3, R"({"grps":[{"grpid":3,"cons":[{"id":6,"name":"b","phone":"2"}]}]})", 1},
        {2, "not json", 0},
        {0, R"({"ret":0})", 0},
        {0, R"({"ret":1})", 0},
    };
    for (const auto& c : cases) {
        view.merged.clear();
        std::unique_ptr<IJsonResponse> reply;
        if (c.sub == 2) {
            reply = std::make_unique<IJsonDownloadContactsResponse>(c.body);
        } else if (c.sub == 3) {
            reply = std::make_unique<IJsonAddContactResponse>(c.body);
        } else {
            reply = std::make_unique<IJsonResponse>(c.body, HTTP_REQ_JSON_CONTACTS);
        }
        reply->Parse();
        const HttpReqType type = HTTP_REQ_JSON_CONTACTS;
        TriggerEvent event{1, nullptr, &type, reply.get()};
        std::thread webWorker([&] { EXPECT_TRUE(service.OnTrigger(e_response, &event, 0)); });
        webWorker.join();
        reply.reset();  // the reply is gone before the UI thread merges
        EXPECT_TRUE(view.merged.empty()) << c.body;
        Drain();
        if (c.groups == 0) {
            EXPECT_TRUE(view.merged.empty()) << c.body;
            continue;
        }
        ASSERT_EQ(view.merged.size(), 1u) << c.body;
        ASSERT_EQ(view.merged[0].size(), c.groups) << c.body;
        EXPECT_EQ(view.merged[0][0].cons.size(), 1u) << c.body;
    }
}

TEST_F(PhoneBookFixture, OtherRepliesAndADetachedViewGetNothing) {
    HttpRsp balance(HTTP_REQ_QUERY_BALANCE, "余额", true);
    EXPECT_FALSE(service.Route(balance));
    IJsonDownloadContactsResponse download(R"({"grps":[{"grpid":1}]})");
    download.Parse();
    EXPECT_TRUE(service.Route(download));
    service.AttachView(nullptr);  // the window went before the UI thread got to the reply
    Drain();
    EXPECT_TRUE(view.merged.empty());
}

TEST_F(PhoneBookFixture, RequestsGoToTheWebFromAnyThread) {
    const std::vector<ContactGroupRecord> one(1);
    service.ModifyContacts(one);
    service.DeleteContacts(one);
    std::thread importWorker([&] { service.AddContacts({ContactGroupRecord{}, ContactGroupRecord{}}); });
    importWorker.join();
    EXPECT_EQ(web.sent, (std::vector<std::string>{"modify 1", "delete 1", "add 2"}));
}

// The box of a failed change promises the list the back end holds: the reload is tried again,
// at a pause that doubles up to a minute, for as long as the back end stays away, and stops only
// with the session.
TEST(PhoneBookReloads, AreTriedAgainWhileTheBackEndStaysAwayAndStopWithTheSession) {
    const struct {
        int away;          // reloads that get no answer
        bool sessionEnds;  // the fall back comes after them
    } rows[] = {{1, false}, {7, false}, {8, false}, {12, false}, {12, true}};
    for (const auto& row : rows) {
        const std::string label = std::to_string(row.away) + (row.sessionEnds ? " then the fall back" : "");
        auto mailbox = std::make_shared<CoreMailbox>();
        mailbox->BindOwnerThread();
        mailbox->SetWaker([] {});
        RecordingWeb web;
        RecordingView view;
        auto owned = std::make_unique<HandTimers>();
        HandTimers& timers = *owned;
        PhoneBookService service(mailbox, web, std::move(owned));
        service.AttachView(&view);
        const auto drain = [&] {
            mailbox->Drain([](CoreEvent& event) {
                if (auto* task = std::get_if<UiTask>(&event); task && task->run) {
                    task->run();
                }
                return true;
            });
        };
        const auto reply = [&](std::uint64_t id, WebAnswer answer, const char* body) {
            IJsonDownloadContactsResponse r(body);
            r.Parse();
            r.requestId = id;
            r.answer = answer;
            if (answer != WebAnswer::kAnswered) {
                r.ok = false;
            }
            service.Route(r);
        };
        service.ModifyContacts({ContactGroupRecord{}});
        IJsonResponse notSent("", HTTP_REQ_JSON_CONTACTS);
        notSent.requestId = 1;
        notSent.ok = false;
        notSent.answer = WebAnswer::kNotDelivered;  // surely not saved: nothing to settle
        service.Route(notSent);
        std::vector<int> pauses;
        for (int i = 0; i < row.away; ++i) {
            ASSERT_EQ(web.sent.back(), "download 0") << label;
            reply(web.sent.size(), WebAnswer::kNoAnswer, "");
            ASSERT_TRUE(timers.Running(1)) << label << ": no try after " << i + 1;
            pauses.push_back(timers.running[1]);
            if (row.sessionEnds && i + 1 == row.away) {
                break;
            }
            timers.fire(1);
        }
        const std::vector<int> doubling = {2000,  4000,  8000,  16000, 32000, 60000,
                                           60000, 60000, 60000, 60000, 60000, 60000};
        EXPECT_EQ(pauses, std::vector<int>(doubling.begin(), doubling.begin() + row.away)) << label;
        if (row.sessionEnds) {
            const std::size_t sent = web.sent.size();
            service.EndSession();
            EXPECT_FALSE(timers.Running(1)) << label;
            EXPECT_FALSE(service.ReloadPending()) << label;
            EXPECT_EQ(web.sent.size(), sent) << label;
            continue;
        }
        reply(web.sent.size(), WebAnswer::kAnswered, R"({"grps":[{"grpid":1}]})");  // back at last
        drain();
        EXPECT_EQ(view.replaced, 1) << label;
        EXPECT_FALSE(service.ReloadPending()) << label;
        EXPECT_FALSE(timers.Running(1)) << label;
        mailbox->Close();
    }
}

// The window hears when a change starts to wait and when none waits any more (answered, or the
// session gone).
TEST_F(PhoneBookFixture, TheWindowIsToldWhileChangesWait) {
    service.AddContacts({ContactGroupRecord{}});
    service.DeleteContacts({ContactGroupRecord{}});
    Drain();
    EXPECT_EQ(view.waiting, std::vector<bool>{true});
    EXPECT_TRUE(service.ChangesWaiting());
    IJsonResponse done(R"({"ret":0})", HTTP_REQ_JSON_CONTACTS);
    done.Parse();
    done.requestId = 2;
    service.Route(done);
    Drain();
    EXPECT_EQ(view.waiting, std::vector<bool>{true}) << "the add still waits";
    service.EndSession();
    EXPECT_EQ(view.waiting, (std::vector<bool>{true, false}));
    EXPECT_FALSE(service.ChangesWaiting());
}

}  // namespace
