// The IM service without windows: what the session thread posts reaches the model and the views
// only when the UI thread drains the mailbox, in order and on that thread; the windows' commands
// reach the session only through the service, with its rules (search and status only when they
// may go out); a stopped service or a closed mailbox refuses the session's events.
#include "core/im/IMService.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/CoreMailbox.h"
#include "tests/im/PanelFakes.h"

namespace {

// The IM view, the chat window and the search, recording what reaches them and on which thread.
struct RecordingViews : FakeHost, IMSearchView {
    std::thread::id uiThread = std::this_thread::get_id();
    std::vector<std::string> log;
    void Record(const std::string& what) {
        EXPECT_EQ(std::this_thread::get_id(), uiThread) << what << " must run on the UI thread";
        log.push_back(what);
    }
    void SetMyInfo(const std::string& text, bool on, const std::string& status) override {
        FakeHost::SetMyInfo(text, on, status);
        Record(std::string(on ? "online " : "offline ") + text);
    }
    void SwitchToImPage() override { Record("im page"); }
    void BringToFront() override { Record("front"); }
    void ShowSearch() override { Record("search shown"); }
    void OnSearchReply(const IMEvent& event) override {
        Record("search reply " + std::to_string(event.kind) + " " + std::to_string(event.results.size()));
    }
};

std::unique_ptr<IMEvent> Event(IMEventKind kind, const std::string& peer = {}) {
    auto event = std::make_unique<IMEvent>();
    event->kind = kind;
    if (!peer.empty()) {
        event->peer = gloox::JID(peer);
    }
    return event;
}

struct IMServiceFixture : ::testing::Test {
    IMServiceFixture() {
        mailbox->BindOwnerThread();
        mailbox->SetWaker([this] { ++wakes; });
        session.server = "127.0.0.1";
        im.AttachViews(&views, &chat, &timers);
        im.SetSearchView(&views);
    }
    ~IMServiceFixture() override { mailbox->Close(); }

    // The UI thread's drain, as the core dispatches IM events.
    void Drain() {
        mailbox->Drain([this](CoreEvent& event) {
            if (auto* im = std::get_if<std::shared_ptr<const IMEvent>>(&event)) {
                this->im.OnIMEvent(**im);
            }
            return true;
        });
    }
    // The session thread hands the events over, then ends.
    void PostFromSessionThread(std::vector<std::unique_ptr<IMEvent>> events) {
        std::thread sessionThread([&] {
            for (auto& e : events) {
                EXPECT_TRUE(im.PostIMEvent(std::move(e)));
            }
        });
        sessionThread.join();
    }

    std::shared_ptr<CoreMailbox> mailbox = std::make_shared<CoreMailbox>();
    int wakes = 0;
    FakeSession session;
    FakeTimers timers;
    FakeChat chat;
    RecordingViews views;
    IMService im{mailbox, session, std::string()};
};

TEST_F(IMServiceFixture, SessionEventsReachTheModelAndTheViewsOnlyThroughTheDrainInOrder) {
    im.SetLogin({"10001", "pw", "127.0.0.1", 5222});
    im.StartFirstLogin();
    EXPECT_EQ(session.calls.at(0), "server 127.0.0.1 5222");
    EXPECT_EQ(session.calls.at(1), "login 10001 pw");

    std::vector<std::unique_ptr<IMEvent>> events;
    events.push_back(Event(IMEV_CONNECTED));
    auto roster = Event(IMEV_ROSTER);
    roster->roster = {{"10002@127.0.0.1", "Bob", 8, {"同事"}}};
    events.push_back(std::move(roster));
    auto message = Event(IMEV_MESSAGE, "10002@127.0.0.1/pc");
    message->messageType = 1;
    message->body = "hi";
    events.push_back(std::move(message));
    auto results = Event(IMEV_SEARCH_RESULT);
    results->results.push_back(std::make_unique<quillo::SearchFieldStruct>());
    events.push_back(std::move(results));
    PostFromSessionThread(std::move(events));

    EXPECT_FALSE(im.LoggedIn()) << "nothing runs before the UI thread drains";
    EXPECT_TRUE(views.log.empty());
    EXPECT_TRUE(chat.messages.empty());
    EXPECT_EQ(wakes, 1) << "one wake for the batch";

    Drain();
    EXPECT_TRUE(im.LoggedIn());
    EXPECT_TRUE(chat.ready);
    ASSERT_NE(im.Model().FindContact("10002"), nullptr);
    EXPECT_EQ(im.Model().FindContact("10002")->group, "同事");
    EXPECT_EQ(chat.messages, std::vector<std::string>{"10002:hi"});
    EXPECT_TRUE(timers.Has(imtimer::kPresence));
    EXPECT_EQ(views.log, (std::vector<std::string>{"online 10001", "im page", "search reply 14 1"}));
}

TEST_F(IMServiceFixture, TheWindowsCommandsReachTheSessionThroughTheService) {
    im.Model().SetAccount("10001", "pw");
    im.Search(IMSearchCriteria{});
    EXPECT_EQ(session.Count("search"), 0) << "a search while offline sends nothing";
    EXPECT_FALSE(im.PublishStatus("busy")) << "no status before the own vCard has come";
    im.StartLogin();
    im.OnIMEvent(*Event(IMEV_CONNECTED));

    im.SendChatMessage("10002", "{}");
    IMSearchCriteria criteria;
    criteria.nick = "测试";
    im.Search(criteria);
    im.SetPresence(2);
    im.OnTimer(imtimer::kPresence);  // the re-sent presence is the one chosen
    auto own = Event(IMEV_VCARD, "10001@127.0.0.1");
    own->vcard = std::make_unique<gloox::VCard>();
    im.OnIMEvent(*own);
    EXPECT_TRUE(im.PublishStatus("busy"));
    EXPECT_FALSE(im.PublishStatus(im.Model().OwnProfile().statusText)) << "unchanged: nothing sent";
    im.ShowSearch();

    EXPECT_EQ(session.Count("chat 10002 {}"), 1);
    EXPECT_EQ(session.Count("search 测试"), 1);
    EXPECT_EQ(session.Count("presence 2"), 2);
    EXPECT_EQ(session.Count("status busy"), 1);
    EXPECT_EQ(views.log.back(), "search shown");

    // A chat with someone who is not a friend makes a stranger and brings the IM page forward;
    // the own number opens nothing.
    views.log.clear();
    im.OpenChatWith("10001");
    EXPECT_TRUE(chat.opened.empty());
    im.OpenChatWith("20000001");
    ASSERT_NE(im.Model().FindContact("20000001"), nullptr);
    EXPECT_EQ(im.Model().FindContact("20000001")->group, kStrangerGroup);
    EXPECT_EQ(chat.opened, std::vector<std::string>{"20000001"});
    EXPECT_EQ(views.log, (std::vector<std::string>{"im page", "front"}));
}

TEST_F(IMServiceFixture, WithoutViewsNothingIsShownAndAClosedMailboxRefusesEvents) {
    im.AttachViews(nullptr, nullptr, nullptr);
    im.SetSearchView(nullptr);
    im.Model().SetAccount("10001", "pw");
    im.StartLogin();
    im.OnIMEvent(*Event(IMEV_CONNECTED));
    auto message = Event(IMEV_MESSAGE, "30000001@127.0.0.1/x");
    message->messageType = 1;
    im.OnIMEvent(*message);
    im.OnIMEvent(*Event(IMEV_SEARCH_ERROR));
    EXPECT_TRUE(im.LoggedIn());
    EXPECT_NE(im.Model().FindContact("30000001"), nullptr) << "the model still keeps the stranger";
    EXPECT_TRUE(views.log.empty());
    EXPECT_TRUE(chat.messages.empty());
    EXPECT_TRUE(timers.running.empty());

    mailbox->Close();
    EXPECT_FALSE(im.PostIMEvent(Event(IMEV_DISCONNECTED)));
}

}  // namespace
