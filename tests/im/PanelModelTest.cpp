// The IM panel's logic with a fake session: login states and relogin, what each event changes,
// the friend-request queue and its answers, strangers, vCard pacing, the contact cache, and the
// commands' refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/im/IMPanelModel.h"
#include "im/session/IMContactCache.h"
#include "platform/AtomicFile.h"
#include "tests/im/PanelFakes.h"
#include "tests/support/PeerProcess.h"

namespace {

std::unique_ptr<IMEvent> Event(int kind, const std::string& peer = {}) {
    auto e = std::make_unique<IMEvent>();
    e->kind = kind;
    e->peer = gloox::JID(peer);
    return e;
}

IMRosterEntry Item(const std::string& jid, const std::string& name, int subscription,
                   std::vector<std::string> groups = {}) {
    return IMRosterEntry{jid, name, subscription, std::move(groups)};
}

class PanelModel : public ::testing::Test {
protected:
    void SetUp() override {
        cachePath = dir.File("Addr");
        Make();
        model->SetAccount("10000001", "secret");
    }
    void Make() { model = std::make_unique<IMPanelModel>(session, timers, host, chat, tree, cachePath); }
    void Connect() {
        model->StartLogin();
        session.sessionLoggedIn = true;
        model->OnIMEvent(*Event(IMEV_CONNECTED));
    }
    void Roster(std::list<IMRosterEntry> items) {
        auto e = Event(IMEV_ROSTER);
        e->roster = std::move(items);
        model->OnIMEvent(*e);
    }
    void Presence(const std::string& jid, int presence) {
        auto e = Event(IMEV_ROSTER_PRESENCE, jid);
        e->presence = presence;
        model->OnIMEvent(*e);
    }
    void Request(const std::string& jid, const std::string& text = "hi") {
        auto e = Event(IMEV_SUBSCRIBE_REQUEST, jid);
        e->text = text;
        model->OnIMEvent(*e);
    }
    void Chat(const std::string& jid, int type = 1) {
        auto e = Event(IMEV_MESSAGE, jid);
        e->messageType = type;
        e->body = "hello";
        model->OnIMEvent(*e);
    }

    testsupport::TempDir dir;
    std::string cachePath;
    FakeSession session;
    FakeTimers timers;
    FakeHost host;
    FakeChat chat;
    IMTreeModel tree;
    std::unique_ptr<IMPanelModel> model;
};

TEST_F(PanelModel, LoginStatesGuardAndRelogin) {
    model->StartLogin();
    EXPECT_TRUE(model->Connecting());
    EXPECT_EQ(timers.running[imtimer::kConnectGuard], 10000);
    model->StartLogin();  // connecting: no second attempt
    EXPECT_EQ(session.Count("login"), 1);

    model->OnTimer(imtimer::kConnectGuard);  // the server never answered
    EXPECT_FALSE(model->Connecting());
    session.loginRunning = true;  // the first login thread has not ended yet
    model->StartLogin();
    EXPECT_FALSE(model->Connecting());
    session.loginRunning = false;

    Connect();
    EXPECT_TRUE(model->LoggedIn());
    EXPECT_TRUE(host.online);
    EXPECT_TRUE(chat.ready);
    EXPECT_EQ(timers.running[imtimer::kPresence], 120000);
    EXPECT_EQ(timers.running[imtimer::kShowSuggestions], 10000);
    EXPECT_EQ(session.Count("vcard 10000001"), 1);

    model->OnTimer(imtimer::kPresence);
    EXPECT_EQ(session.Count("presence 0"), 1);

    // The disconnect: offline, the session's own disconnect, the relogin 5 s later.
    model->OnIMEvent(*Event(IMEV_DISCONNECTED));
    EXPECT_FALSE(model->LoggedIn());
    EXPECT_FALSE(host.online);
    EXPECT_EQ(session.Count("disconnect"), 1);
    EXPECT_EQ(timers.running[imtimer::kRelogin], 5000);
    model->OnIMEvent(*Event(IMEV_DISCONNECTED));  // the library reports our own disconnect too
    EXPECT_EQ(session.Count("disconnect"), 1);
    model->OnTimer(imtimer::kPresence);  // offline: no presence
    EXPECT_EQ(session.Count("presence"), 1);
    model->OnTimer(imtimer::kRelogin);
    EXPECT_FALSE(timers.Has(imtimer::kRelogin));
    EXPECT_EQ(session.Count("login"), 3);
    EXPECT_TRUE(model->Connecting());
}

TEST_F(PanelModel, AnOutageLongerThanOneReloginKeepsRetryingWithAGrowingWait) {
    Connect();
    model->OnIMEvent(*Event(IMEV_DISCONNECTED));
    // The server stays away: every login runs into the guard, and the next one waits longer.
    for (int expected : {5000, 10000, 20000, 40000, 60000, 60000}) {
        ASSERT_EQ(timers.running[imtimer::kRelogin], expected);
        model->OnTimer(imtimer::kRelogin);
        ASSERT_TRUE(model->Connecting());
        model->OnTimer(imtimer::kConnectGuard);
        ASSERT_FALSE(model->Connecting());
    }
    // A relogin while the last login thread still runs is not lost: it is tried again.
    session.loginRunning = true;
    model->OnTimer(imtimer::kRelogin);
    EXPECT_FALSE(model->Connecting());
    EXPECT_EQ(timers.running[imtimer::kRelogin], 60000);
    session.loginRunning = false;
    model->OnTimer(imtimer::kRelogin);
    // Back: the next outage starts again at 5 s.
    Connect();
    EXPECT_FALSE(timers.Has(imtimer::kRelogin));
    model->OnIMEvent(*Event(IMEV_DISCONNECTED));
    EXPECT_EQ(timers.running[imtimer::kRelogin], 5000);
}

// Another copy logged in as the same account and the server gave it our connection: this copy
// goes offline, says why, and stays off (logging in again would throw the other copy off, and it
// us, for ever) until the user logs in. Whatever the connection was doing when it was taken.
TEST_F(PanelModel, ALoginElsewhereEndsTheConnectionUntilTheUserLogsIn) {
    const auto takeover = [] {
        auto e = Event(IMEV_DISCONNECTED);
        e->error = 1;  // a stream error
        e->streamError = 1;
        e->resourceConflict = true;
        return e;
    };
    // Online, dropped, and the relogin under way (its connection up at the server).
    const auto relogging = [this] {
        Connect();
        model->OnIMEvent(*Event(IMEV_DISCONNECTED));
        model->OnTimer(imtimer::kRelogin);
        session.sessionLoggedIn = true;
    };
    const struct {
        const char* moment;
        std::function<void()> before;
    } moments[] = {
        {"online", [this] { Connect(); }},
        {"online after a relogin",
         [&] {
             relogging();
             model->OnIMEvent(*Event(IMEV_CONNECTED));
         }},
        {"while a relogin connects", relogging},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.moment);
        session = FakeSession();
        timers = FakeTimers();
        host = FakeHost();
        Make();
        model->SetAccount("10000001", "secret");
        m.before();
        const int logins = session.Count("login");

        model->OnIMEvent(*takeover());
        EXPECT_FALSE(model->LoggedIn());
        EXPECT_FALSE(model->Connecting());
        EXPECT_TRUE(model->ReplacedElsewhere());
        EXPECT_FALSE(host.online);
        EXPECT_FALSE(chat.ready);
        EXPECT_FALSE(timers.Has(imtimer::kRelogin));
        EXPECT_FALSE(timers.Has(imtimer::kConnectGuard));
        EXPECT_TRUE(host.announced.empty()) << "the box waits until the event is dealt with";
        // The library reports our own disconnect as well; a relogin armed before fires late.
        model->OnIMEvent(*Event(IMEV_DISCONNECTED));
        EXPECT_FALSE(timers.Has(imtimer::kRelogin));
        model->OnTimer(imtimer::kRelogin);
        model->OnTimer(imtimer::kConnectGuard);
        EXPECT_FALSE(timers.Has(imtimer::kRelogin));
        EXPECT_EQ(session.Count("login"), logins) << "no login by itself";

        ASSERT_EQ(timers.running.count(imtimer::kReplacedNotice), 1u);
        EXPECT_EQ(timers.running[imtimer::kReplacedNotice], 0);
        model->OnTimer(imtimer::kReplacedNotice);
        EXPECT_FALSE(timers.Has(imtimer::kReplacedNotice));
        EXPECT_EQ(host.announced, (std::vector<std::string>{kLoggedInElsewhereText}));
        EXPECT_TRUE(host.informed.empty()) << "a notice that came by itself in a box that blocks";

        // The user's login (the presence menu, or yes to "已离线，是否重新登录") goes ahead, and from
        // then on a dropped connection is logged in again as before.
        model->StartLogin();
        EXPECT_EQ(session.Count("login"), logins + 1);
        EXPECT_FALSE(model->ReplacedElsewhere());
        session.sessionLoggedIn = true;
        model->OnIMEvent(*Event(IMEV_CONNECTED));
        EXPECT_TRUE(model->LoggedIn());
        model->OnIMEvent(*Event(IMEV_DISCONNECTED));
        EXPECT_EQ(timers.running[imtimer::kRelogin], 5000);
    }
}

// The user logs in again before the notice had its turn: it is not shown over a working login.
TEST_F(PanelModel, TheTakeoverNoticeIsDroppedOnceTheUserLoggedInAgain) {
    Connect();
    auto e = Event(IMEV_DISCONNECTED);
    e->resourceConflict = true;
    model->OnIMEvent(*e);
    model->StartLogin();
    model->OnTimer(imtimer::kReplacedNotice);
    EXPECT_TRUE(host.announced.empty());
}

// The takeover comes while the user fills in the add-friend dialog: its OK sends nothing, claims
// nothing was sent, and the user hears of the login elsewhere instead.
TEST_F(PanelModel, ATakeoverDuringTheAddFriendDialogSendsNothing) {
    Connect();
    host.addValues = AddContactValues{"20000001", "", "", "hi"};
    host.duringAddDialog = [this] {
        auto e = Event(IMEV_DISCONNECTED);
        e->resourceConflict = true;
        model->OnIMEvent(*e);
        model->OnIMEvent(*Event(IMEV_DISCONNECTED));  // our own disconnect, reported
    };
    model->OnAddFriend();
    EXPECT_EQ(session.Count("request"), 0);
    EXPECT_FALSE(timers.Has(imtimer::kRelogin));
    model->OnTimer(imtimer::kReplacedNotice);
    EXPECT_EQ(host.announced, (std::vector<std::string>{kLoggedInElsewhereText}));
}

// Only the first IM connection of the run brings the IM page forward and arms the suggestions;
// coming back after a drop or a takeover leaves the user on the page he is on (a call, say).
TEST_F(PanelModel, OnlyTheFirstConnectionOfTheRunTurnsToTheImPage) {
    Connect();
    EXPECT_EQ(host.imPageSwitches, 1);
    EXPECT_EQ(timers.running[imtimer::kShowSuggestions], 10000);
    model->OnTimer(imtimer::kShowSuggestions);
    EXPECT_EQ(host.suggestions, 1);

    const struct {
        const char* how;
        bool takeover;
        bool byUser;
    } returns[] = {
        {"the relogin after a drop", false, false},
        {"the user's login after a drop", false, true},
        {"the user's login after a takeover", true, true},
    };
    for (const auto& r : returns) {
        SCOPED_TRACE(r.how);
        auto gone = Event(IMEV_DISCONNECTED);
        gone->resourceConflict = r.takeover;
        model->OnIMEvent(*gone);
        if (r.byUser) {
            model->StartLogin();
        } else {
            model->OnTimer(imtimer::kRelogin);
        }
        ASSERT_TRUE(model->Connecting());
        session.sessionLoggedIn = true;
        model->OnIMEvent(*Event(IMEV_CONNECTED));
        ASSERT_TRUE(model->LoggedIn());
        EXPECT_EQ(host.imPageSwitches, 1);
        EXPECT_FALSE(timers.Has(imtimer::kShowSuggestions));
        EXPECT_EQ(host.suggestions, 1);
    }
}

// The first login that connects counts, not the first attempt: a server away at the start still
// brings the IM page when it answers.
TEST_F(PanelModel, AFirstLoginThatConnectsOnlyOnRetryStillTurnsToTheImPage) {
    model->StartLogin();
    model->OnTimer(imtimer::kConnectGuard);
    model->OnTimer(imtimer::kRelogin);
    session.sessionLoggedIn = true;
    model->OnIMEvent(*Event(IMEV_CONNECTED));
    EXPECT_EQ(host.imPageSwitches, 1);
    EXPECT_EQ(timers.running[imtimer::kShowSuggestions], 10000);
}

TEST_F(PanelModel, RosterTakesFriendsOnlyAndReloginDoesNotRebuild) {
    Connect();
    Roster({Item("20000001@im.example", "Ann", 8, {"Work"}), Item("20000002@im.example", "", 8),
            Item("20000003@im.example", "half", 2), Item("20000004@elsewhere.example", "", 8)});
    ASSERT_EQ(model->Contacts().size(), 2u);
    const IMContact* ann = model->FindContact("20000001");
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->group, "Work");
    EXPECT_EQ(ann->presence, 5);
    EXPECT_EQ(model->FindContact("20000002")->group, kDefaultGroup);
    EXPECT_EQ(model->Groups(), (std::vector<std::string>{kDefaultGroup, "Work"}));
    EXPECT_TRUE(tree.FindContactItem("20000001"));

    Presence("20000001@im.example/phone", 0);
    EXPECT_EQ(ann->presence, 0);
    model->OnIMEvent(*Event(IMEV_DISCONNECTED));
    Connect();
    Roster({Item("20000009@im.example", "", 8)});
    EXPECT_EQ(model->Contacts().size(), 2u);
    EXPECT_FALSE(model->FindContact("20000009"));
    EXPECT_EQ(ann->presence, 0) << "a relogin keeps the last presence until a new one arrives";
}

TEST_F(PanelModel, VCardsFetchedEveryTwoSecondsOnlyWithoutCache) {
    Connect();
    Roster({Item("20000001@im.example", "", 8), Item("20000002@im.example", "", 8)});
    EXPECT_EQ(timers.running[imtimer::kVCardQueue], 2000);
    session.calls.clear();
    model->OnTimer(imtimer::kVCardQueue);
    EXPECT_EQ(session.calls, (std::vector<std::string>{"vcard 20000001"}));
    model->OnTimer(imtimer::kVCardQueue);
    model->OnTimer(imtimer::kVCardQueue);  // empty now: the timer ends
    EXPECT_EQ(session.Count("vcard"), 2);
    EXPECT_FALSE(timers.Has(imtimer::kVCardQueue));
    for (const char* jid : {"20000001@im.example", "20000002@im.example"}) {
        auto e = Event(IMEV_VCARD, jid);
        e->vcard = std::make_unique<gloox::VCard>();
        e->vcard->setNickname("nick");
        model->OnIMEvent(*e);
    }

    // The exit wrote the fetched profiles; a new run reads them and fetches nothing.
    model.reset();
    ASSERT_TRUE(std::filesystem::exists(cachePath));
    session.calls.clear();
    timers.running.clear();
    IMTreeModel freshTree;
    IMPanelModel next(session, timers, host, chat, freshTree, cachePath);
    next.SetAccount("10000001", "secret");
    next.StartLogin();
    next.OnIMEvent(*Event(IMEV_CONNECTED));
    auto roster = Event(IMEV_ROSTER);
    roster->roster = {Item("20000001@im.example", "", 8)};
    next.OnIMEvent(*roster);
    EXPECT_FALSE(timers.Has(imtimer::kVCardQueue));
    EXPECT_TRUE(next.VCardQueue().empty());
}

TEST_F(PanelModel, CachedProfilesMergedAndTestContactsNeverWritten) {
    IMContact cached;
    cached.id = "20000001";
    cached.nickname = "Annie";
    cached.portrait = "3250";
    ASSERT_TRUE(SaveContactCache(cachePath, {cached}, nullptr));
    Connect();
    Roster({Item("20000001@im.example", "Ann", 8)});
    EXPECT_EQ(model->FindContact("20000001")->nickname, "Annie");
    EXPECT_EQ(model->FindContact("20000001")->name, "Ann");

    EXPECT_TRUE(model->RunDebugCommand("cmd-addroster"));
    EXPECT_TRUE(model->FindContact("0"));
    model.reset();
    std::vector<IMContact> records;
    ASSERT_TRUE(LoadContactCache(cachePath, records, nullptr));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, "20000001");
}

TEST_F(PanelModel, DuplicateRequestsPerFullJid) {
    Connect();
    struct Case {
        const char* jid;
        std::size_t pending;
    };
    const Case cases[] = {
        {"30000001@im.example/a", 1},
        {"30000001@im.example/a", 1},  // same full JID still unshown: dropped
        {"30000001@im.example/b", 2},  // another resource: queued
        {"30000002@im.example/a", 3},
    };
    for (const Case& c : cases) {
        Request(c.jid);
        EXPECT_EQ(model->PendingNotices(), c.pending) << c.jid;
    }
    // Only one balloon is pending at a time.
    EXPECT_EQ(host.notices, (std::vector<std::string>{"30000001请求添加你为好友，点击图标查看吧！"}));
}

TEST_F(PanelModel, DeclineRemovesAndAcceptMovesStranger) {
    Connect();
    Chat("30000001@im.example/x");  // a stranger writes first
    ASSERT_EQ(model->FindContact("30000001")->group, kStrangerGroup);
    Request("30000001@im.example/x");
    Request("30000002@im.example/y");
    host.accept = AcceptValues{"Bob", "Work"};
    model->OnNoticeClicked();
    EXPECT_EQ(session.Count("approve 30000001@im.example/x"), 1);
    // Asked back with no text: nothing the user did not write shows on the other side.
    EXPECT_EQ(session.Count("add 30000001 Bob Work "), 1);
    EXPECT_EQ(session.Count("add 30000001 Bob Work nothing"), 0);
    ASSERT_EQ(model->Contacts().size(), 1u) << "the stranger moves instead of a second contact";
    const IMContact* bob = model->FindContact("30000001");
    EXPECT_EQ(bob->group, "Work");
    EXPECT_EQ(bob->name, "Bob");
    EXPECT_FALSE(tree.FindGroup(kStrangerGroup)->rows.size());
    EXPECT_EQ(tree.FindGroup("Work")->rows.size(), 1u);
    EXPECT_EQ(host.offeredGroups, (std::vector<std::string>{kDefaultGroup}));

    // The next notice was shown; declining it withdraws the approval.
    ASSERT_EQ(host.notices.size(), 2u);
    host.requestAnswer = false;
    model->OnNoticeClicked();
    EXPECT_EQ(session.Count("deny 30000002@im.example/y"), 1);
    EXPECT_EQ(session.Count("remove 30000002"), 1);
    EXPECT_EQ(session.Count("approve"), 1);
    EXPECT_EQ(model->PendingNotices(), 0u);
}

TEST_F(PanelModel, SomeoneWeAskedIsListedOnceTheyAcceptAndNeverAsksUsAgain) {
    Connect();
    Roster({Item("20000001@im.example", "", 8)});
    Chat("30000003@im.example/x");  // a stranger who writes, then is asked and accepts
    auto made = [&](const std::string& jid, std::list<IMRosterEntry> item) {
        auto e = Event(IMEV_ITEM_SUBSCRIBED, jid);
        e->roster = std::move(item);
        model->OnIMEvent(*e);
    };
    struct Case {
        const char* jid;
        bool onOurRoster;
        std::vector<std::string> groups;
        const char* listedIn;  // nullptr: not listed
    };
    const Case cases[] = {
        {"30000001@im.example", true, {}, kDefaultGroup},        // asked by number: the default group
        {"30000002@im.example", true, {"Work"}, "Work"},         // asked with a group
        {"30000001@im.example/Vesko", true, {}, kDefaultGroup},  // again (the answer to its ask-back)
        {"30000003@im.example", true, {}, kDefaultGroup},        // the stranger moves
        {"30000009@im.example", false, {}, nullptr},             // never asked: no friend
        {"30000008@other.example", true, {}, nullptr},           // not our server
    };
    for (const Case& c : cases) {
        std::list<IMRosterEntry> item;
        if (c.onOurRoster) {
            item.push_back(Item(gloox::JID(c.jid).bare(), "", 2, c.groups));
        }
        made(c.jid, std::move(item));
        const IMContact* contact = model->FindContact(gloox::JID(c.jid).username());
        if (!c.listedIn) {
            EXPECT_FALSE(contact) << c.jid;
            continue;
        }
        ASSERT_TRUE(contact) << c.jid;
        EXPECT_EQ(contact->group, c.listedIn) << c.jid;
        EXPECT_EQ(contact->subscription, 8) << c.jid;
        EXPECT_TRUE(tree.FindContactItem(contact->id)) << c.jid;
    }
    EXPECT_EQ(model->Contacts().size(), 4u) << "no friend listed twice, the stranger moved";
    EXPECT_EQ(tree.FindGroup(kStrangerGroup)->rows.size(), 0u);
    EXPECT_EQ(model->Groups(), (std::vector<std::string>{kDefaultGroup, kStrangerGroup, "Work"}));
    EXPECT_EQ(session.Count("vcard 30000001"), 1);
    EXPECT_EQ(session.Count("vcard 30000002"), 1);
    EXPECT_EQ(model->FindContact("30000001")->presence, 5) << "grey until the presence comes";
    EXPECT_TRUE(host.notices.empty()) << "no friend request is shown for a friend we made";

    // Both asked: the request that waited in the queue is answered with the friendship when they
    // accept ours; the one whose balloon shows is answered, without a dialog, when clicked.
    Request("30000005@im.example/a");
    Request("30000006@im.example/a");
    session.calls.clear();
    made("30000006@im.example", {Item("30000006@im.example", "", 2)});
    EXPECT_EQ(session.calls, (std::vector<std::string>{"vcard 30000006", "approve 30000006@im.example/a"}));
    EXPECT_EQ(model->PendingNotices(), 1u);
    made("30000005@im.example", {Item("30000005@im.example", "", 2)});
    host.requestAnswer = false;  // a dialog would decline: none may open
    model->OnNoticeClicked();
    EXPECT_EQ(session.Count("approve 30000005@im.example/a"), 1);
    EXPECT_EQ(session.Count("deny"), 0);
    EXPECT_EQ(session.Count("remove"), 0);
    EXPECT_TRUE(model->FindContact("30000005"));
    EXPECT_EQ(model->PendingNotices(), 0u);
}

TEST_F(PanelModel, AcceptSurvivesTheStrangerVanishingDuringTheDialog) {
    Connect();
    Chat("30000001@im.example/x");
    Request("30000001@im.example/x");
    host.accept = AcceptValues{"", "Work"};
    // While the dialog runs its loop: the stranger is removed and another request arrives.
    host.duringDialog = [&] {
        model->RemoveContact("30000001");
        Request("30000003@im.example/z");
        model->OnNoticeClicked();  // a click meanwhile does not nest a second dialog
    };
    model->OnNoticeClicked();
    const IMContact* added = model->FindContact("30000001");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->group, "Work");
    EXPECT_EQ(model->PendingNotices(), 1u);
    EXPECT_EQ(host.notices.size(), 2u);
}

TEST_F(PanelModel, StrangersAndMessageTypes) {
    Connect();
    Roster({Item("20000001@im.example", "", 8)});
    struct Case {
        const char* jid;
        int type;
        std::size_t contacts;
        std::size_t messages;
    };
    const Case cases[] = {
        {"30000001@im.example/r", 1, 2, 1},     // a stranger is made
        {"30000001@im.example/s", 1, 2, 2},     // and reused
        {"30000002@im.example/r", 0, 2, 2},     // normal: ignored
        {"30000002@im.example/r", 3, 2, 2},     // headline: ignored
        {"10000001@im.example/r", 1, 2, 2},     // our own account
        {"30000003@other.example/r", 1, 2, 2},  // not our server
        {"20000001@im.example/r", 1, 2, 3},     // a friend
    };
    for (const Case& c : cases) {
        Chat(c.jid, c.type);
        EXPECT_EQ(model->Contacts().size(), c.contacts) << c.jid << " " << c.type;
        EXPECT_EQ(chat.messages.size(), c.messages) << c.jid << " " << c.type;
    }
    EXPECT_TRUE(tree.FindContactItem("30000001")->unread);
    EXPECT_TRUE(tree.FindGroup(kStrangerGroup)->unread);
    chat.current = "20000001";
    tree.ClearContactUnread("20000001");
    tree.ClearGroupUnread(kDefaultGroup);
    Chat("20000001@im.example/r");
    EXPECT_FALSE(tree.FindContactItem("20000001")->unread) << "the open chat shows it instead";
    // The chat window put away (another bottom tab, or closed): nobody sees the open chat.
    chat.shown = false;
    Chat("20000001@im.example/r");
    EXPECT_TRUE(tree.FindContactItem("20000001")->unread) << "the chat window was away";
    EXPECT_TRUE(tree.FindGroup(kDefaultGroup)->unread);
}

TEST_F(PanelModel, RefusalsSendNothing) {
    Connect();
    Roster({Item("20000001@im.example", "", 8)});
    Chat("30000001@im.example/r");
    struct Case {
        const char* number;
        const char* message;
        int requests;
    };
    const Case cases[] = {
        {"10000001", "不能添加自己", 0},
        {"20000001", "已存在，请勿重新添加", 0},
        {"30000001", "添加请求已发送，请等待对方确认", 1},  // a stranger may be added
    };
    for (const Case& c : cases) {
        host.informed.clear();
        session.calls.clear();
        host.addValues = AddContactValues{c.number, "", "", "hello"};
        model->OnAddFriend();
        ASSERT_EQ(host.informed.size(), 1u) << c.number;
        EXPECT_EQ(host.informed[0], c.message);
        EXPECT_EQ(session.Count("request"), c.requests) << c.number;
    }
    // Offline: the button offers a new login instead.
    model->OnIMEvent(*Event(IMEV_DISCONNECTED));
    model->OnTimer(imtimer::kConnectGuard);
    session.calls.clear();
    host.askAnswer = true;
    model->OnAddFriend();
    EXPECT_EQ(session.Count("request"), 0);
    EXPECT_EQ(session.Count("login"), 1);
}

TEST_F(PanelModel, MenuStateGreysByGroup) {
    IMContact stranger;
    stranger.group = kStrangerGroup;
    IMContact friendly;
    friendly.group = "Work";
    EXPECT_FALSE(IMPanelModel::MenuState(stranger).remarkEnabled);
    EXPECT_TRUE(IMPanelModel::MenuState(stranger).addFriendEnabled);
    EXPECT_TRUE(IMPanelModel::MenuState(friendly).remarkEnabled);
    EXPECT_FALSE(IMPanelModel::MenuState(friendly).addFriendEnabled);
}

TEST_F(PanelModel, DeleteRenameAndProfileNeedTheConnection) {
    Connect();
    Roster({Item("20000001@im.example", "", 8), Item("20000002@im.example", "", 8)});
    IMContact* ann = model->FindContact("20000001");
    host.remark = "Ann";
    model->OnRemarkNameCmd(*ann);
    EXPECT_EQ(ann->name, "Ann");
    EXPECT_EQ(session.Count("rename 20000001 Ann"), 1);

    host.askAnswer = false;
    model->OnDeleteFriendCmd(*ann);
    EXPECT_TRUE(model->FindContact("20000001"));
    host.askAnswer = true;
    model->OnDeleteFriendCmd(*ann);
    EXPECT_FALSE(model->FindContact("20000001"));
    EXPECT_FALSE(tree.FindContactItem("20000001"));
    EXPECT_EQ(chat.closed, (std::vector<std::string>{"20000001"}));

    model->OnIMEvent(*Event(IMEV_DISCONNECTED));
    session.calls.clear();
    model->OnViewProfileCmd("20000002");
    model->RemoveContact("20000002");
    EXPECT_TRUE(session.calls.empty());
    EXPECT_TRUE(model->FindContact("20000002"));
}

TEST_F(PanelModel, AProfileIsShownOnlyOnceItsVCardHasCome) {
    Connect();
    Roster({Item("20000001@im.example", "", 8), Item("20000002@im.example", "", 8)});
    auto card = [&](const std::string& jid, const std::string& nickname) {
        auto e = Event(IMEV_VCARD, jid);
        e->vcard = std::make_unique<gloox::VCard>();
        e->vcard->setNickname(nickname);
        model->OnIMEvent(*e);
    };
    auto fire = [&](int id) {
        ASSERT_TRUE(timers.Has(id)) << id;
        model->OnTimer(id);
    };

    // A friend: fetched, then shown with what came, off the event's dispatch.
    model->OnViewProfileCmd("20000001");
    EXPECT_EQ(session.Count("vcard 20000001"), 1);
    EXPECT_TRUE(host.profiles.empty()) << "not before its vCard";
    card("20000001@im.example", "Ann");
    EXPECT_TRUE(host.profiles.empty()) << "never from inside the event";
    fire(imtimer::kShowProfile);
    EXPECT_EQ(host.profiles, (std::vector<std::string>{"view 20000001 Ann"}));
    EXPECT_FALSE(timers.Has(imtimer::kProfileWait));
    model->OnViewProfileCmd("20000001");  // known this run: at once, and fetched again
    EXPECT_EQ(host.profiles.size(), 2u);
    EXPECT_EQ(session.Count("vcard 20000001"), 2);

    // A friend without a vCard: the server's "none" is an answer too.
    model->OnViewProfileCmd("20000002");
    model->OnIMEvent(*Event(IMEV_VCARD_FETCHED, "20000002@im.example"));
    fire(imtimer::kShowProfile);
    EXPECT_EQ(host.profiles.back(), "view 20000002 ");

    // The own profile before its vCard: never offered for editing, so nothing blank is stored.
    host.profiles.clear();
    model->OnViewProfileCmd("10000001");
    fire(imtimer::kProfileWait);
    EXPECT_TRUE(host.profiles.empty());
    EXPECT_FALSE(model->OwnProfileLoaded());
    EXPECT_EQ(session.Count("store"), 0);
    model->OnViewProfileCmd("10000001");
    card("10000001@im.example", "小明");
    EXPECT_TRUE(model->OwnProfileLoaded());
    fire(imtimer::kShowProfile);
    EXPECT_EQ(host.profiles, (std::vector<std::string>{"edit 10000001 小明"}));
    EXPECT_EQ(host.myInfo, "小明") << "the header shows the nickname";

    // Someone who is neither: nothing is fetched or waited for.
    model->OnViewProfileCmd("20000009");
    EXPECT_EQ(session.Count("vcard 20000009"), 0);
    EXPECT_FALSE(timers.Has(imtimer::kProfileWait));
}

TEST_F(PanelModel, VCardsFillFriendsAndTheFirstOwnOneWithoutNicknameIsStored) {
    Connect();
    Roster({Item("20000001@im.example", "", 8)});
    auto vcard = [&](const std::string& jid, const std::string& nickname) {
        auto e = Event(IMEV_VCARD, jid);
        e->vcard = std::make_unique<gloox::VCard>();
        e->vcard->setNickname(nickname);
        e->vcard->setTitle("sig");
        e->vcard->setMailer("3250");
        model->OnIMEvent(*e);
    };
    vcard("20000001@im.example", "Ann");
    EXPECT_EQ(model->FindContact("20000001")->nickname, "Ann");
    EXPECT_EQ(model->FindContact("20000001")->portrait, "3250");
    vcard("29999999@im.example", "Nobody");  // neither a friend nor ours: nothing
    EXPECT_EQ(model->Contacts().size(), 1u);

    session.calls.clear();
    vcard("10000001@im.example", "");
    EXPECT_EQ(model->OwnProfile().nickname, "10000001");
    EXPECT_EQ(session.calls, (std::vector<std::string>{"store 10000001"}));
    model->OnIMEvent(*Event(IMEV_VCARD_STORED));
    EXPECT_EQ(session.Count("vcard 10000001"), 1);
    vcard("10000001@im.example", "");  // a later one stores nothing
    EXPECT_EQ(session.Count("store"), 1);
}

// The header names the user by the own vCard's nickname: a relogin of the IM connection (its
// offline and online again) does not put the bare account id back, and a profile changed from
// elsewhere reaches the header with the next own vCard.
TEST_F(PanelModel, TheHeaderKeepsTheOwnNicknameThroughARelogin) {
    auto ownCard = [&](const std::string& nickname) {
        auto e = Event(IMEV_VCARD, "10000001@im.example");
        e->vcard = std::make_unique<gloox::VCard>();
        e->vcard->setNickname(nickname);
        model->OnIMEvent(*e);
    };
    EXPECT_EQ(model->OwnHeaderName(), "10000001") << "the account until the profile has come";
    Connect();
    EXPECT_EQ(host.myInfo, "10000001");
    ownCard("小二");
    EXPECT_EQ(host.myInfo, "小二");
    EXPECT_EQ(model->OwnHeaderName(), "小二");

    model->OnIMEvent(*Event(IMEV_DISCONNECTED));
    EXPECT_FALSE(host.online);
    EXPECT_EQ(host.myInfo, "小二") << "offline, still the nickname";
    model->OnTimer(imtimer::kRelogin);
    session.sessionLoggedIn = true;
    model->OnIMEvent(*Event(IMEV_CONNECTED));
    EXPECT_TRUE(host.online);
    EXPECT_EQ(host.myInfo, "小二") << "online again, the nickname";

    ownCard("小三");  // the profile was changed from another client
    EXPECT_EQ(host.myInfo, "小三");
    EXPECT_EQ(model->OwnHeaderName(), "小三");

    // Another account logs in: its own profile has not come, so its account id is shown.
    model->OnIMEvent(*Event(IMEV_DISCONNECTED));
    model->SetAccount("10000002", "");
    EXPECT_EQ(model->OwnHeaderName(), "10000002");
}

// A friend's profile is fetched again when the friend comes online from offline, even with the
// contact cache (which spares only the fetches at the login itself), one every 2 s and once per
// friend however many presences come meanwhile; so a nickname the friend changed shows. The own
// stored profile re-sends the own presence.
TEST_F(PanelModel, AFriendsProfileIsFetchedAgainWhenTheFriendComesOnline) {
    IMContact cached, cachedBob;
    cached.id = "20000001";
    cached.nickname = "Ann";
    cachedBob.id = "20000002";
    cachedBob.nickname = "Bob";
    ASSERT_TRUE(SaveContactCache(cachePath, {cached, cachedBob}, nullptr));
    Connect();
    Roster({Item("20000001@im.example", "", 8), Item("20000002@im.example", "", 8)});
    EXPECT_FALSE(timers.Has(imtimer::kVCardQueue)) << "with the cache, nothing at the login";
    session.calls.clear();

    Presence("20000001@im.example/pc", 5);  // the login's report: both offline, nothing to fetch
    Presence("20000002@im.example/pc", 5);
    EXPECT_FALSE(timers.Has(imtimer::kVCardQueue));
    Presence("20000001@im.example/pc", 0);
    EXPECT_EQ(timers.running[imtimer::kVCardQueue], 2000);
    timers.running[imtimer::kVCardQueue] = -1;  // a second presence must not restart the period
    Presence("20000001@im.example/pc", 2);
    Presence("20000002@im.example/pc", 0);
    Presence("29999999@im.example/pc", 0);  // not listed
    EXPECT_EQ(timers.running[imtimer::kVCardQueue], -1);
    EXPECT_EQ(model->VCardQueue(), (std::list<std::string>{"20000001", "20000002"}));
    EXPECT_TRUE(session.calls.empty()) << "paced by the queue";

    model->OnTimer(imtimer::kVCardQueue);
    EXPECT_EQ(session.calls, (std::vector<std::string>{"vcard 20000001"}));
    auto e = Event(IMEV_VCARD, "20000001@im.example");
    e->vcard = std::make_unique<gloox::VCard>();
    e->vcard->setNickname("Annie");
    model->OnIMEvent(*e);
    EXPECT_EQ(model->FindContact("20000001")->nickname, "Annie");
    model->OnTimer(imtimer::kVCardQueue);
    model->OnTimer(imtimer::kVCardQueue);  // empty: the timer ends, the next return arms it again
    EXPECT_EQ(session.Count("vcard"), 2);
    EXPECT_FALSE(timers.Has(imtimer::kVCardQueue));
    Presence("20000001@im.example/pc", 5);
    EXPECT_FALSE(timers.Has(imtimer::kVCardQueue));
    Presence("20000001@im.example/pc", 0);
    EXPECT_TRUE(timers.Has(imtimer::kVCardQueue));

    session.calls.clear();
    model->SetOwnPresence(2);
    model->OnIMEvent(*Event(IMEV_VCARD_STORED));
    EXPECT_EQ(session.calls, (std::vector<std::string>{"vcard 10000001", "presence 2"}));
}

// Only the step from offline to online fetches: a friend online who goes away, busy or changes
// the status text costs no round trip, nor does the first presence, which is the login's report.
TEST_F(PanelModel, AFriendOnlineChangingPresenceOrStatusFetchesNothing) {
    struct Case {
        const char* what;
        int before;  // the friend's presence already known (-1: none since the login)
        int after;
        const char* text;
        bool fetched;
    };
    const Case cases[] = {
        {"first presence online", -1, 0, "", false},  {"first presence away", -1, 2, "", false},
        {"offline to online", 5, 0, "", true},        {"offline to busy", 5, 3, "", true},
        {"online to away", 0, 2, "", false},          {"away to busy", 2, 3, "", false},
        {"away back to online", 2, 0, "", false},     {"online, new status text", 0, 0, "at lunch", false},
        {"online to extended away", 0, 4, "", false}, {"online to offline", 0, 5, "", false},
        {"offline again", 5, 5, "", false},
    };
    // One friend per case, all on one roster (the contact cache spares the fetches at the login).
    auto friendId = [](std::size_t i) { return std::to_string(20000001 + i); };
    std::list<IMRosterEntry> roster;
    std::vector<IMContact> cached(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        roster.push_back(Item(friendId(i) + "@im.example", "", 8));
        cached[i].id = friendId(i);
        cached[i].nickname = "friend";
    }
    ASSERT_TRUE(SaveContactCache(cachePath, cached, nullptr));
    Connect();
    Roster(roster);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string jid = friendId(i) + "@im.example/pc";
        if (c.before >= 0) {
            Presence(jid, c.before);
        }
        while (!model->VCardQueue().empty()) {  // works off what the earlier presence queued
            model->OnTimer(imtimer::kVCardQueue);
        }
        session.calls.clear();

        auto e = Event(IMEV_ROSTER_PRESENCE, jid);
        e->presence = c.after;
        e->text = c.text;
        model->OnIMEvent(*e);
        model->OnTimer(imtimer::kVCardQueue);
        EXPECT_EQ(session.Count("vcard " + friendId(i)), c.fetched ? 1 : 0);
        EXPECT_EQ(model->FindContact(friendId(i))->presence, c.after);
    }
}

// Steps of a login besides the presences of the friend Ann.
// kStepRelisted: the user removes Ann and she becomes a friend again (asked and accepted).
enum LoginStep : int { kStepRoster = -1, kStepRelogin = -2, kStepQueueTurn = -3, kStepRelisted = -4 };

struct LoginPresenceCase {
    const char* name;
    bool cache;              // a contact cache holds the friends' profiles
    std::vector<int> steps;  // in order: Ann's presences and LoginSteps
    int annFetched;          // Ann's vCard fetches once the queue has been worked off
};

void PrintTo(const LoginPresenceCase& c, std::ostream* os) {
    *os << c.name;
}

class LoginPresences : public PanelModel, public ::testing::WithParamInterface<LoginPresenceCase> {};

// The presences that follow a login report where each friend stands; only a later step from
// offline to online is a return that fetches the profile again. With the contact cache a login
// fetches no friend; without it the roster's queue fetches each friend once, one every 2 s,
// however late the friend's first presence comes.
TEST_P(LoginPresences, FetchOnlyWhatTheCacheLacksAndLaterReturns) {
    const LoginPresenceCase& c = GetParam();
    const std::string ann = "20000001@im.example";
    const std::list<IMRosterEntry> roster = {Item(ann, "Ann", 8), Item("20000002@im.example", "", 8)};
    if (c.cache) {
        IMContact annCached, bobCached;
        annCached.id = "20000001";
        annCached.nickname = "Ann";
        bobCached.id = "20000002";
        bobCached.nickname = "Bob";
        ASSERT_TRUE(SaveContactCache(cachePath, {annCached, bobCached}, nullptr));
    }
    Connect();
    // The server answers each fetch of a friend's profile at once.
    std::size_t answered = 0;
    auto answerFetches = [&] {
        std::vector<std::string> fetched;
        for (const std::string& call : session.calls) {
            if (call.rfind("vcard 2", 0) == 0) {
                fetched.push_back(call.substr(6));
            }
        }
        for (; answered < fetched.size(); ++answered) {
            auto e = Event(IMEV_VCARD, fetched[answered] + "@im.example");
            e->vcard = std::make_unique<gloox::VCard>();
            model->OnIMEvent(*e);
        }
    };
    int lastPresence = 5;  // listed offline
    for (int step : c.steps) {
        if (step == kStepRoster) {
            Roster(roster);
            EXPECT_EQ(timers.Has(imtimer::kVCardQueue), !c.cache);
        } else if (step == kStepRelogin) {
            model->OnIMEvent(*Event(IMEV_DISCONNECTED));
            Connect();
            Roster(roster);  // not applied again
        } else if (step == kStepQueueTurn) {
            model->OnTimer(imtimer::kVCardQueue);
            answerFetches();
        } else if (step == kStepRelisted) {
            model->RemoveContact("20000001");
            auto made = Event(IMEV_ITEM_SUBSCRIBED, ann);
            made->roster = {Item(ann, "Ann", 8)};
            model->OnIMEvent(*made);
            lastPresence = 5;
        } else {
            const int fetches = session.Count("vcard");
            Presence(ann + "/pc", step);
            EXPECT_EQ(session.Count("vcard"), fetches) << "a presence never fetches at once";
            if (model->FindContact("20000001")) {
                lastPresence = step;
            }
        }
    }
    for (int turn = 0; turn < 10 && timers.Has(imtimer::kVCardQueue); ++turn) {
        EXPECT_EQ(timers.running[imtimer::kVCardQueue], 2000);
        const int fetches = session.Count("vcard");
        model->OnTimer(imtimer::kVCardQueue);
        EXPECT_LE(session.Count("vcard") - fetches, 1) << "one profile per turn";
        answerFetches();
    }
    EXPECT_FALSE(timers.Has(imtimer::kVCardQueue));
    EXPECT_EQ(session.Count("vcard 20000001"), c.annFetched);
    EXPECT_EQ(session.Count("vcard 20000002"), c.cache ? 0 : 1);
    ASSERT_TRUE(model->FindContact("20000001"));
    EXPECT_EQ(model->FindContact("20000001")->presence, lastPresence);
}

INSTANTIATE_TEST_SUITE_P(
    FirstAndLaterPresences, LoginPresences,
    ::testing::Values(
        LoginPresenceCase{"cache_first_presence", true, {kStepRoster, 0}, 0},
        LoginPresenceCase{"no_cache_first_presence", false, {kStepRoster, 0}, 1},
        // The friend's server answered late: the queue had come to Ann already.
        LoginPresenceCase{
            "no_cache_first_presence_after_its_turn", false, {kStepRoster, kStepQueueTurn, 0}, 1},
        LoginPresenceCase{"cache_offline_then_online", true, {kStepRoster, 5, 0}, 1},
        LoginPresenceCase{"no_cache_offline_then_online", false, {kStepRoster, kStepQueueTurn, 5, 0}, 2},
        // Ann was offline when the connection dropped and is online at the relogin: after a long
        // outage that holds for nearly every friend, and the cache spares them as at the login.
        LoginPresenceCase{"cache_first_presence_after_relogin", true, {kStepRoster, 5, kStepRelogin, 0}, 0},
        LoginPresenceCase{"no_cache_first_presence_after_relogin",
                          false,
                          {kStepRoster, kStepQueueTurn, 5, kStepRelogin, 0},
                          1},
        LoginPresenceCase{"cache_return_after_relogin", true, {kStepRoster, 5, kStepRelogin, 5, 0}, 1},
        // Listing a friend fetches the profile; the presence that follows is the friend's first.
        LoginPresenceCase{"cache_friend_listed_again", true, {kStepRoster, 0, kStepRelisted, 0}, 1},
        // A presence before the roster finds no friend to change; the one after is the first.
        LoginPresenceCase{"cache_presence_before_roster", true, {0, kStepRoster, 2}, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// A first login without a contact cache fetches the friends' profiles one every 2 s. The queue
// may be cut short at any step: by a drop of the connection (before the first answer, during the
// queue, after it; an answer may still come after the drop), by a quit or by a kill of the
// program. Whatever the moment, each friend's profile is fetched in the end, at the next login
// or by the next run, and a profile the server has answered (or a run has cached) is not fetched
// again.
struct ProfileQueueCase {
    const char* name;
    // "turn": the queue's timer fires; "answer": the server answers the oldest fetch not yet
    // answered; "drop": the connection drops; "takeover": a login elsewhere takes the account
    // over; "login": the relogin (or the user's login) connects; "status": both
    // friends' presences come with a status text; "quit": the program ends normally and a new
    // run logs in; "kill": the program is killed (the contact cache stays as it was) and a new
    // run logs in.
    std::vector<std::string> steps;
    // The friends' vCard fetches over the whole case, the rest of the queue worked off at its end.
    std::vector<std::string> fetches;
};

void PrintTo(const ProfileQueueCase& c, std::ostream* os) {
    *os << c.name;
}

class ProfileQueue : public PanelModel, public ::testing::WithParamInterface<ProfileQueueCase> {
protected:
    // A run of the program: its own contact tree, the contact cache as the last run left it.
    void NewRun() {
        model.reset();
        runTree = std::make_unique<IMTreeModel>();
        timers.running.clear();
        model = std::make_unique<IMPanelModel>(session, timers, host, chat, *runTree, cachePath);
        model->SetAccount("10000001", "secret");
        answered = FriendFetches().size();
        Connect();
        Roster(roster);
    }
    std::vector<std::string> FriendFetches() const {
        std::vector<std::string> out;
        for (const std::string& call : session.calls) {
            if (call.rfind("vcard 2", 0) == 0) {
                out.push_back(call.substr(6));
            }
        }
        return out;
    }
    // The server's answer to the oldest fetch it has not answered yet.
    void AnswerNext() {
        const std::vector<std::string> fetched = FriendFetches();
        ASSERT_LT(answered, fetched.size()) << "no fetch to answer";
        const std::string id = fetched[answered++];
        auto e = Event(IMEV_VCARD, id + "@im.example");
        e->vcard = std::make_unique<gloox::VCard>();
        e->vcard->setNickname("nick" + id);
        model->OnIMEvent(*e);
    }

    const std::list<IMRosterEntry> roster = {Item("20000001@im.example", "", 8),
                                             Item("20000002@im.example", "", 8)};
    std::unique_ptr<IMTreeModel> runTree;
    std::size_t answered = 0;
};

TEST_P(ProfileQueue, EveryFriendIsFetchedOnceTheServerHasAnswered) {
    const ProfileQueueCase& c = GetParam();
    NewRun();
    ASSERT_EQ(timers.running[imtimer::kVCardQueue], 2000);
    for (const std::string& step : c.steps) {
        SCOPED_TRACE(step);
        if (step == "turn") {
            model->OnTimer(imtimer::kVCardQueue);
        } else if (step == "answer") {
            AnswerNext();
        } else if (step == "drop") {
            model->OnIMEvent(*Event(IMEV_DISCONNECTED));
        } else if (step == "takeover") {
            auto e = Event(IMEV_DISCONNECTED);
            e->resourceConflict = true;
            model->OnIMEvent(*e);
            model->OnTimer(imtimer::kRelogin);  // none follows a takeover
        } else if (step == "login") {
            answered = FriendFetches().size();  // the old connection's fetches get no answer
            Connect();
            Roster(roster);  // not applied again
        } else if (step == "status") {
            for (const char* jid : {"20000001@im.example/pc", "20000002@im.example/pc"}) {
                auto e = Event(IMEV_ROSTER_PRESENCE, jid);
                e->text = "at work";
                model->OnIMEvent(*e);
            }
        } else if (step == "quit") {
            NewRun();
        } else if (step == "kill") {
            std::string left;  // what the file held when the process died
            const bool existed = platform::ReadWholeFile(cachePath, left);
            model.reset();  // (its normal exit would write the file: undone below)
            std::filesystem::remove(cachePath);
            if (existed) {
                ASSERT_TRUE(platform::WriteFileAtomically(cachePath, left, 0600));
            }
            NewRun();
        } else {
            FAIL() << "unknown step " << step;
        }
    }
    // The rest of the queue, with a server that answers every fetch.
    for (int turn = 0; turn < 10 && timers.Has(imtimer::kVCardQueue); ++turn) {
        EXPECT_EQ(timers.running[imtimer::kVCardQueue], 2000) << "one profile every 2 s";
        model->OnTimer(imtimer::kVCardQueue);
        while (answered < FriendFetches().size()) {
            AnswerNext();
        }
    }
    EXPECT_FALSE(timers.Has(imtimer::kVCardQueue));
    EXPECT_EQ(FriendFetches(), c.fetches);
    for (const char* id : {"20000001", "20000002"}) {
        ASSERT_TRUE(model->FindContact(id));
        EXPECT_EQ(model->FindContact(id)->nickname, std::string("nick") + id) << id << " left blank";
    }
}

INSTANTIATE_TEST_SUITE_P(
    CutShort, ProfileQueue,
    ::testing::Values(
        ProfileQueueCase{"queue_done", {"turn", "answer", "turn", "answer"}, {"20000001", "20000002"}},
        // The fetch sent just before the drop is never answered: asked again after the relogin.
        ProfileQueueCase{"drop_before_the_first_answer",
                         {"turn", "drop", "turn", "turn", "login"},
                         {"20000001", "20000002", "20000001"}},
        ProfileQueueCase{"drop_during_the_queue",
                         {"turn", "answer", "drop", "turn", "turn", "login"},
                         {"20000001", "20000002"}},
        ProfileQueueCase{"drop_after_the_queue",
                         {"turn", "answer", "turn", "answer", "turn", "drop", "login"},
                         {"20000001", "20000002"}},
        ProfileQueueCase{
            "answer_after_the_drop", {"turn", "drop", "answer", "turn", "login"}, {"20000001", "20000002"}},
        // Taken over by a login elsewhere, the queue waits for the user's own login.
        ProfileQueueCase{"takeover_during_the_queue",
                         {"turn", "answer", "takeover", "turn", "turn", "login"},
                         {"20000001", "20000002"}},
        ProfileQueueCase{"drops_in_a_row",
                         {"turn", "answer", "drop", "turn", "login", "drop", "turn", "login"},
                         {"20000001", "20000002"}},
        // The drop right after the first login, then a normal exit: the next run fetches.
        ProfileQueueCase{"drop_then_quit", {"drop", "turn", "turn", "quit"}, {"20000001", "20000002"}},
        ProfileQueueCase{"quit_during_the_queue", {"turn", "answer", "quit"}, {"20000001", "20000002"}},
        // A status text of the presences is no profile.
        ProfileQueueCase{"status_then_quit", {"status", "quit"}, {"20000001", "20000002"}},
        // Killed, the program leaves the cache the roster wrote, with no profile in it.
        ProfileQueueCase{
            "kill_during_the_queue", {"turn", "answer", "kill"}, {"20000001", "20000001", "20000002"}},
        ProfileQueueCase{"kill_before_the_queue", {"kill", "kill"}, {"20000001", "20000002"}},
        // A run that had every profile leaves a full cache: later runs fetch none.
        ProfileQueueCase{"later_runs_with_the_full_cache",
                         {"turn", "answer", "turn", "answer", "quit", "kill", "quit"},
                         {"20000001", "20000002"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PanelModel, UserIdFromJidChecksTheDomain) {
    struct Case {
        const char* server;
        const char* jid;
        const char* id;
    };
    const Case cases[] = {
        {"im.example", "1234@im.example", "1234"},
        {"127.0.0.1", "1234@127.0.0.1/res", "1234"},
        {"im.example", "1234@IM.Example", "1234"},
        {"im.example", "1234@evil.example", ""},
        {"im.example", "im.example", ""},
        {"im.example", "@im.example", ""},
        {"", "1234@im.example", ""},
    };
    for (const Case& c : cases) {
        session.server = c.server;
        EXPECT_EQ(model->UserIdFromJid(gloox::JID(c.jid)), c.id) << c.server << " " << c.jid;
    }
}

}  // namespace
