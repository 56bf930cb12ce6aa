// The IM session against a real prosody on loopback: friends, presence, chat, vCards, the
// extended search, reconnects, certificate checks, takeovers and what the IM log keeps out.
#include <gtest/gtest.h>

#include <gloox/message.h>
#include <gloox/presence.h>

#include <chrono>
#include <memory>

#include "app/Log.h"
#include "im/session/IMContact.h"
#include "im/session/IMJid.h"
#include "im/session/IMMessageBody.h"
#include "im/session/IMSession.h"
#include "tests/im/CollectingReceiver.h"
#include "tests/im/ProsodyServer.h"
#include "tools/opsim/SimState.h"

namespace {

using namespace std::chrono_literals;

const char* const kFixture =
    "user\tnick\tname\tsex\tageid\tregion\tlocalcity\temail\tphoto\n"
    "1001\t小明\t王小明\t1\t1\t辽宁\t盘锦 \tming@x.org\tp1\n"
    "1002\t明明\t李明\t0\t2\t广东\t广州\tmm@x.org\tp2\n"
    "1003\t阿明\t张明\t1\t1\t辽宁\t大连\tam@x.org\tp3\n"
    "1004\t小红\t赵红\t0\t0\t北京\t北京\thong@x.org\tp4\n"
    "\t明无号\t无名\t0\t0\t\t\t\t\n";

struct Account {
    const char* id;
    const char* password;
};
const Account kAlice{"1001", "alice-Secret-9"};
const Account kBob{"1002", "bob-Secret-9"};
const Account kCarol{"1003", "carol-Secret-9"};

// One user of the program: a session and the panel stand-in that receives its events.
struct Client {
    CollectingReceiver events;
    std::unique_ptr<IMSession> session = std::make_unique<IMSession>(&events);
};

class SessionPeersTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.EnableAccountDesk("desk-token-1");
        ASSERT_TRUE(server_.Start(
            {{kAlice.id, kAlice.password}, {kBob.id, kBob.password}, {kCarol.id, kCarol.password}}, kFixture))
            << server_.error();
    }

    void Prepare(Client& c) {
        c.session->SetServer(ProsodyServer::kHost, server_.port());
        c.session->SetTrustedCaFiles({server_.certificate()});
    }

    // Logs in and waits for the connect and the first roster.
    void LogIn(Client& c, const Account& account) {
        Prepare(c);
        ASSERT_TRUE(c.session->Login(account.password, account.id));
        if (!c.events.TakeKind(IMEV_CONNECTED)) {
            auto why = c.events.TakeKind(IMEV_DISCONNECTED, std::chrono::milliseconds(10));
            FAIL() << "no connect; disconnect error " << (why ? why->error : -1) << " "
                   << (why ? why->text : std::string()) << "\n"
                   << server_.Log();
        }
        ASSERT_TRUE(c.events.TakeKind(IMEV_ROSTER));
    }

    static std::function<bool(const IMEvent&)> From(int kind, const Account& who) {
        return [kind, id = std::string(who.id)](const IMEvent& e) {
            return e.kind == kind && UserIdFromJid(e.peer, ProsodyServer::kHost) == id;
        };
    }

    // Makes a and b friends both ways: b accepts a's request and asks back, which a's session
    // approves by itself.
    void BefriendBothWays(Client& a, const Account& accountA, Client& b, const Account& accountB) {
        a.session->SendFriendRequest(accountB.id, "hi");
        auto request = b.events.Take(From(IMEV_SUBSCRIBE_REQUEST, accountA));
        ASSERT_TRUE(request);
        b.session->AnswerSubscriptionRequest(request->peer, true);
        b.session->AddContact(accountA.id, "", "", "");
        ASSERT_TRUE(a.events.Take(From(IMEV_ITEM_SUBSCRIBED, accountB)));
        ASSERT_TRUE(b.events.Take(From(IMEV_ITEM_SUBSCRIBED, accountA)));
    }

    // a asks b, b refuses, and the refusal reaches a.
    void AskAndRefuse(Client& a, const Account& accountA, Client& b, const Account& accountB) {
        a.session->SendFriendRequest(accountB.id, "hello");
        auto request = b.events.Take(From(IMEV_SUBSCRIBE_REQUEST, accountA));
        ASSERT_TRUE(request);
        b.session->AnswerSubscriptionRequest(request->peer, false);
        ASSERT_TRUE(a.events.Take(From(IMEV_ITEM_UNSUBSCRIBED, accountB)));
    }

    ProsodyServer server_;
};

TEST_F(SessionPeersTest, FriendsSeePresenceChatAndProfiles) {
    Client alice, bob;
    LogIn(alice, kAlice);
    LogIn(bob, kBob);

    // A friend request reaches bob with its text; nothing is approved before he answers.
    alice.session->SendFriendRequest(kBob.id, "我是小明，加个好友");
    auto request = bob.events.Take(From(IMEV_SUBSCRIBE_REQUEST, kAlice));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->text, "我是小明，加个好友");
    EXPECT_FALSE(alice.events.Take(From(IMEV_ITEM_SUBSCRIBED, kBob), 1500ms));

    // Bob accepts and asks back, as the program does: alice is told she has a friend (with her
    // roster item of him), and her session approves his request by itself, since she asked first;
    // it never reaches her as a request of its own.
    bob.session->AnswerSubscriptionRequest(request->peer, true);
    bob.session->AddContact(kAlice.id, "小明", "同学", "");
    auto accepted = alice.events.Take(From(IMEV_ITEM_SUBSCRIBED, kBob));
    ASSERT_TRUE(accepted);
    ASSERT_EQ(accepted->roster.size(), 1u) << "the event carries her roster item of him";
    EXPECT_EQ(accepted->roster.front().jid, std::string(kBob.id) + "@" + ProsodyServer::kHost);
    ASSERT_TRUE(bob.events.Take(From(IMEV_ITEM_SUBSCRIBED, kAlice))) << "his request back was approved";
    EXPECT_FALSE(alice.events.Take(From(IMEV_SUBSCRIBE_REQUEST, kBob), 1500ms))
        << "the request back reached her as a friend request";

    // Presence with a status text, without the resource.
    IMContact bobProfile;
    bobProfile.id = kBob.id;
    bobProfile.presence = gloox::Presence::Away;
    bobProfile.statusText = "开会中，稍后回复";
    bob.session->PublishStatus(bobProfile);
    auto presence = alice.events.Take([](const IMEvent& e) {
        return e.kind == IMEV_ROSTER_PRESENCE && e.presence == gloox::Presence::Away;
    });
    ASSERT_TRUE(presence);
    EXPECT_EQ(presence->peer.full(), std::string(kBob.id) + "@" + ProsodyServer::kHost);
    EXPECT_EQ(presence->text, "开会中，稍后回复");

    // Chat both ways: Chinese text with faces, and plain text as a standard client sends it.
    const std::string text = "你好\xEF\xBF\xBC，今天\xEF\xBF\xBC见";
    const std::vector<PicItem> faces = {PicItem{2, "7", 0}, PicItem{5, "105", 0}};
    alice.session->SendChatMessage(kBob.id, BuildMessageBody(text, faces));
    auto chat = bob.events.Take(From(IMEV_MESSAGE, kAlice));
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->messageType, gloox::Message::Chat);
    const ChatBodyContent received = DecodeChatBody(chat->body);
    EXPECT_TRUE(received.fromJson);
    EXPECT_EQ(received.text, text);
    EXPECT_EQ(received.faces, faces);

    bob.session->SendChatMessage(kAlice.id, "plain hello 你好");
    auto reply = alice.events.Take(From(IMEV_MESSAGE, kBob));
    ASSERT_TRUE(reply);
    EXPECT_EQ(DecodeChatBody(reply->body).text, "plain hello 你好");
    EXPECT_FALSE(DecodeChatBody(reply->body).fromJson);

    // vCards: stored by alice, fetched by bob; a user without one answers with an error.
    IMContact own;
    own.id = kAlice.id;
    own.nickname = "小明";
    own.fullName = "王小明";
    own.email = "ming@x.org";
    own.telephone = "13800000000";
    own.statusText = "签名";
    own.sex = "1";
    own.age = "28";
    own.ageGroup = "1";
    own.province = "辽宁";
    own.city = "盘锦 ";
    own.portrait = "12";
    alice.session->StoreVCard(own);
    ASSERT_TRUE(alice.events.TakeKind(IMEV_VCARD_STORED));
    bob.session->FetchVCard(kAlice.id);
    auto card = bob.events.TakeKind(IMEV_VCARD);
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->vcard);
    IMContact expected = own;
    expected.ageGroup.clear();
    EXPECT_EQ(ProfileFromVCard(*card->vcard, card->peer), expected);
    // Her own copy, as after the next login: the server answers for her without a "from".
    alice.session->FetchVCard(kAlice.id);
    auto mine = alice.events.TakeKind(IMEV_VCARD);
    ASSERT_TRUE(mine);
    ASSERT_TRUE(mine->vcard);
    EXPECT_EQ(ProfileFromVCard(*mine->vcard, mine->peer), expected) << "the own profile is known as hers";

    bob.session->FetchVCard(kCarol.id);
    auto missing = bob.events.TakeKind(IMEV_VCARD_FETCHED);
    ASSERT_TRUE(missing);
    EXPECT_EQ(bob.events.Count(IMEV_VCARD), 0u);

    // Bob drops alice: she is told, and he leaves her roster too.
    bob.session->RemoveContact(kAlice.id);
    EXPECT_TRUE(alice.events.Take(From(IMEV_UNSUBSCRIBE_REQUEST, kBob)));
    EXPECT_TRUE(alice.events.Take(From(IMEV_ITEM_REMOVED, kBob)));
    EXPECT_TRUE(bob.events.Take(From(IMEV_ITEM_REMOVED, kAlice)));
}

TEST_F(SessionPeersTest, ASignUpHasItsImAccountAtOnce) {
    // What the operator does when someone signs up on its site: the new account logs in at once.
    opsim::SimServers servers;
    servers.xmppAccounts = server_.AccountDeskUrl();
    servers.xmppAccountsToken = "wrong";
    EXPECT_FALSE(opsim::CreateImAccount(servers, "20000009", "new-pass-1")) << "the desk wants its token";
    servers.xmppAccountsToken = "desk-token-1";
    EXPECT_FALSE(opsim::CreateImAccount(servers, "2000@0009", "new-pass-1")) << "not a number";
    ASSERT_TRUE(opsim::CreateImAccount(servers, "20000009", "new-pass-1"));
    Client newcomer;
    LogIn(newcomer, Account{"20000009", "new-pass-1"});
    EXPECT_TRUE(opsim::CreateImAccount(opsim::SimServers{}, "x", "y")) << "no desk: nothing to do";
}

TEST_F(SessionPeersTest, AnAcceptanceThatCameWhileTheAskerWasAwayMakesTheFriendshipAtTheNextLogin) {
    {
        Client alice;
        LogIn(alice, kAlice);
        alice.session->SendFriendRequest(kBob.id, "hi");
        ASSERT_TRUE(alice.events.Take(From(IMEV_ITEM_ADDED, kBob)));
        ASSERT_TRUE(alice.session->Flush(10s));
    }
    Client bob;
    LogIn(bob, kBob);
    auto request = bob.events.Take(From(IMEV_SUBSCRIBE_REQUEST, kAlice));
    ASSERT_TRUE(request);
    bob.session->AnswerSubscriptionRequest(request->peer, true);
    bob.session->AddContact(kAlice.id, "", "", "");
    ASSERT_TRUE(bob.session->Flush(10s));

    // Back, alice finds him granted ("to") and his request back waiting: it is approved by her
    // session, she is told of the friend, and no request is shown to her.
    Client alice;
    LogIn(alice, kAlice);
    ASSERT_TRUE(alice.events.Take(From(IMEV_ITEM_SUBSCRIBED, kBob)));
    ASSERT_TRUE(bob.events.Take(From(IMEV_ITEM_SUBSCRIBED, kAlice)));
    EXPECT_FALSE(alice.events.Take(From(IMEV_SUBSCRIBE_REQUEST, kBob), 1500ms));
}

TEST_F(SessionPeersTest, ARequestFromSomeoneNeverAskedStillWaitsForTheUser) {
    // Alice once asked bob and he refused: her roster keeps him without any request of hers, so
    // his own request later is the user's to answer.
    Client alice, bob;
    LogIn(alice, kAlice);
    LogIn(bob, kBob);
    AskAndRefuse(alice, kAlice, bob, kBob);
    if (HasFatalFailure()) {
        return;
    }
    bob.session->SendFriendRequest(kAlice.id, "还是加一下吧");
    auto theirs = alice.events.Take(From(IMEV_SUBSCRIBE_REQUEST, kBob));
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->text, "还是加一下吧");
    EXPECT_FALSE(bob.events.Take(From(IMEV_ITEM_SUBSCRIBED, kAlice), 1500ms)) << "approved without the user";
}

TEST_F(SessionPeersTest, DeclinedRequestIsRefusedOnTheWire) {
    Client bob, carol;
    LogIn(bob, kBob);
    LogIn(carol, kCarol);
    AskAndRefuse(carol, kCarol, bob, kBob);
    EXPECT_EQ(carol.events.Count(IMEV_ITEM_SUBSCRIBED), 0u);
}

TEST_F(SessionPeersTest, RemarkNamesAndGroupsAreKeptOnTheServer) {
    {
        Client alice;
        LogIn(alice, kAlice);
        alice.session->AddContact(kBob.id, "Bobby", "同事", "hi");
        alice.session->SendFriendRequest(kCarol.id, "hi");
        ASSERT_TRUE(alice.events.Take(From(IMEV_ITEM_ADDED, kBob)));
        ASSERT_TRUE(alice.events.Take(From(IMEV_ITEM_ADDED, kCarol)));
        alice.session->RenameContact(kBob.id, "老鲍");
        alice.session->RenameContact(kCarol.id, "");  // nothing for an empty name
        // The server answers one session's requests in order: once this reply is in, the
        // renames before it are stored.
        alice.session->FetchVCard(kBob.id);
        ASSERT_TRUE(alice.events.TakeKind(IMEV_VCARD_FETCHED));
    }
    Client again;
    Prepare(again);
    ASSERT_TRUE(again.session->Login(kAlice.password, kAlice.id));
    auto roster = again.events.TakeKind(IMEV_ROSTER);
    ASSERT_TRUE(roster);
    std::map<std::string, IMRosterEntry> byJid;
    for (const IMRosterEntry& entry : roster->roster) {
        byJid[entry.jid] = entry;
    }
    const IMRosterEntry& bob = byJid[std::string(kBob.id) + "@" + ProsodyServer::kHost];
    EXPECT_EQ(bob.name, "老鲍");
    EXPECT_EQ(bob.groups, std::vector<std::string>{"同事"});
    const IMRosterEntry& carol = byJid[std::string(kCarol.id) + "@" + ProsodyServer::kHost];
    EXPECT_EQ(carol.name, "");
    EXPECT_TRUE(carol.groups.empty());  // a friend request sends no empty group element
}

TEST_F(SessionPeersTest, DirectorySearchAnswersWithExtendedFieldsAndPages) {
    Client alice;
    LogIn(alice, kAlice);

    IMSearchCriteria criteria;
    criteria.nick = "明";
    criteria.sex = "-1";
    criteria.ageid = "-1";
    criteria.region = "不限";
    criteria.localcity = "不限";
    criteria.capacity = "3";
    alice.session->Search(criteria);
    auto first = alice.events.TakeKind(IMEV_SEARCH_RESULT);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->results.size(), 3u);
    const quillo::SearchFieldStruct& ming = *first->results.front();
    EXPECT_EQ(ming.jid().bare(), std::string(kAlice.id) + "@" + ProsodyServer::kHost);
    EXPECT_EQ(ming.nick(), "小明");
    EXPECT_EQ(ming.name(), "王小明");
    EXPECT_EQ(ming.sex(), "1");
    EXPECT_EQ(ming.ageid(), "1");
    EXPECT_EQ(ming.region(), "辽宁");
    EXPECT_EQ(ming.localcity(), "盘锦 ");
    EXPECT_EQ(ming.email(), "ming@x.org");
    EXPECT_EQ(ming.page(), "0");
    EXPECT_EQ(ming.capacity(), "4");
    EXPECT_EQ(alice.events.Count(IMEV_SEARCH_ERROR), 0u);

    criteria.page = "1";
    alice.session->Search(criteria);
    auto second = alice.events.TakeKind(IMEV_SEARCH_RESULT);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->results.size(), 1u);
    EXPECT_FALSE(second->results.front()->jid());  // an item without jid is an empty record
    EXPECT_EQ(second->results.front()->nick(), "");

    IMSearchCriteria narrow;
    narrow.region = "辽宁";
    narrow.localcity = "大连";
    narrow.sex = "1";
    narrow.ageid = "-1";
    alice.session->Search(narrow);
    auto one = alice.events.TakeKind(IMEV_SEARCH_RESULT);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->results.size(), 1u);
    EXPECT_EQ(one->results.front()->nick(), "阿明");

    IMSearchCriteria nobody;
    nobody.nick = "没有这个人";
    alice.session->Search(nobody);
    auto empty = alice.events.TakeKind(IMEV_SEARCH_RESULT);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->results.empty());
}

TEST_F(SessionPeersTest, LogsInAgainAfterTheServerRestarts) {
    Client alice;
    LogIn(alice, kAlice);
    ASSERT_TRUE(server_.Restart()) << server_.error();
    auto gone = alice.events.TakeKind(IMEV_DISCONNECTED);
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->resourceConflict);
    alice.session->Disconnect();  // what the panel does on IMEV_DISCONNECTED

    ASSERT_TRUE(alice.session->Login(kAlice.password, kAlice.id));
    ASSERT_TRUE(alice.events.TakeKind(IMEV_CONNECTED)) << server_.Log();
    alice.session->FetchVCard(kBob.id);
    EXPECT_TRUE(alice.events.TakeKind(IMEV_VCARD_FETCHED));
}

TEST_F(SessionPeersTest, UntrustedCertificateEndsTheLogin) {
    testsupport::TempDir logs;
    ASSERT_TRUE(OpenTalkLog(logs.File("talk.dat")));
    Client alice;
    alice.session->SetServer(ProsodyServer::kHost, server_.port());
    alice.session->SetTrustedCaFiles({});  // the server's self-signed certificate is not trusted
    ASSERT_TRUE(alice.session->Login(kAlice.password, kAlice.id));
    auto refused = alice.events.TakeKind(IMEV_DISCONNECTED);
    CloseLogs();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error, gloox::ConnTlsFailed);
    EXPECT_NE(refused->text.find("certificate refused"), std::string::npos) << refused->text;
    EXPECT_EQ(alice.events.Count(IMEV_CONNECTED), 0u);
    EXPECT_NE(testsupport::ReadTextFile(logs.File("talk.dat")).find("certificate refused"),
              std::string::npos);
}

TEST_F(SessionPeersTest, ASecondCopyTakesOverAndTheFirstIsToldWhy) {
    Client first, second;
    LogIn(first, kAlice);
    LogIn(second, kAlice);
    auto kicked = first.events.TakeKind(IMEV_DISCONNECTED);
    ASSERT_TRUE(kicked);
    EXPECT_EQ(kicked->error, gloox::ConnStreamError);
    EXPECT_EQ(kicked->streamError, gloox::StreamErrorConflict);
    EXPECT_TRUE(kicked->resourceConflict);
    // The session never logs in again by itself, so the new copy stays on.
    EXPECT_FALSE(second.events.TakeKind(IMEV_DISCONNECTED, 2s));
    EXPECT_FALSE(first.events.TakeKind(IMEV_CONNECTED, 100ms));
}

TEST_F(SessionPeersTest, ImLogKeepsTheStanzasButNotTheAuthenticationNorWhatIsWritten) {
    testsupport::TempDir logs;
    ASSERT_TRUE(OpenImLog(logs.File("IM.dat")));
    {
        Client alice;
        LogIn(alice, kAlice);
        alice.session->SendChatMessage(kBob.id, "trace me");
        ASSERT_TRUE(alice.session->Flush(30s));
    }
    CloseLogs();
    const std::string log = testsupport::ReadTextFile(logs.File("IM.dat"));
    EXPECT_NE(log.find("[im_data]LogLevelDebug\n\tareaOutgoing XML.: \n\tMessage:"), std::string::npos);
    EXPECT_NE(log.find("<body>[8 bytes]</body>"), std::string::npos);
    EXPECT_EQ(log.find("trace me"), std::string::npos);
    EXPECT_NE(log.find("[authentication exchange not logged]"), std::string::npos);
    for (const char* secret : {kAlice.password, "<auth ", "<response", "<challenge", "<success"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
