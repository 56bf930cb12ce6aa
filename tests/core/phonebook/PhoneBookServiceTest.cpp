// The phone-book service without windows: requests go to the web port from any thread; the back
// end's replies, read on the web worker while they live, reach the phone book's view on the UI
// thread through the mailbox as copied groups, and only the replies that carry groups do.
#include "core/phonebook/PhoneBookService.h"

#include <gtest/gtest.h>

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
    void MergeContactGroups(const std::vector<ContactGroupRecord>& groups) override {
        EXPECT_EQ(std::this_thread::get_id(), uiThread) << "the phone book merges on the UI thread";
        merged.push_back(groups);
    }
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

}  // namespace
