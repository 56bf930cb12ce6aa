// XMPP callbacks turned into IM events, the IM log line, and JIDs of the community.
#include <gtest/gtest.h>

#include <gloox/message.h>
#include <gloox/rosteritem.h>

#include "im/session/IMConnectionListener.h"
#include "im/session/IMDiscoHandler.h"
#include "im/session/IMJid.h"
#include "im/session/IMLogHandler.h"
#include "im/session/IMMessageHandler.h"
#include "im/session/IMRosterListener.h"
#include "im/session/IMSearchHandler.h"
#include "im/session/IMVcardHandler.h"
#include "tests/im/CollectingReceiver.h"

namespace {

class HandlersTest : public ::testing::Test {
protected:
    // Drains every collected event and expects exactly one, so each check also proves that a
    // callback posted nothing extra. Returns the first event, or null when none came.
    std::unique_ptr<IMEvent> Only() {
        auto all = receiver_.TakeAll();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? nullptr : std::move(all.front());
    }
    CollectingReceiver receiver_;
    // Declared after receiver_ so the receiver exists before the poster is built with its address.
    IMEventPoster poster_{&receiver_};
};

TEST_F(HandlersTest, MessagesOfEveryTypeBecomeEvents) {
    IMMessageHandler handler(&poster_);
    // Each message type, not only chat, must become an IMEV_MESSAGE. The event keeps the type, the
    // sender's full JID with its resource, and the body unchanged.
    for (auto type : {gloox::Message::Chat, gloox::Message::Headline, gloox::Message::Normal}) {
        gloox::Message msg(type, gloox::JID("me@127.0.0.1"), "{\"msgTxt\":\"你好\"}");
        msg.setFrom(gloox::JID("bob@127.0.0.1/Vesko"));
        handler.handleMessage(msg);
        auto event = Only();
        ASSERT_TRUE(event);
        EXPECT_EQ(event->kind, IMEV_MESSAGE);
        EXPECT_EQ(event->messageType, type);
        EXPECT_EQ(event->peer.full(), "bob@127.0.0.1/Vesko");
        EXPECT_EQ(event->body, "{\"msgTxt\":\"你好\"}");
    }
}

// A roster item whose resources the test sets, as the library's roster manager does.
struct TestRosterItem : gloox::RosterItem {
    using gloox::RosterItem::removeResource;
    using gloox::RosterItem::RosterItem;
    using gloox::RosterItem::setPresence;
};

TEST_F(HandlersTest, RosterCallbacks) {
    IMRosterListener listener(&poster_, nullptr);

    TestRosterItem bob("bob@127.0.0.1", "Bobby");
    bob.setGroups({"同事", "球友"});
    bob.setSubscription("both", "");
    // A roster with a single item. handleRoster posts one IMEV_ROSTER whose entry copies the bare
    // JID, the name, the subscription text mapped to S10nBoth, and the groups in order.
    gloox::Roster roster{{"bob@127.0.0.1", &bob}};
    listener.handleRoster(roster);
    auto event = Only();
    ASSERT_EQ(event->kind, IMEV_ROSTER);
    ASSERT_EQ(event->roster.size(), 1u);
    EXPECT_EQ(event->roster.front().jid, "bob@127.0.0.1");
    EXPECT_EQ(event->roster.front().name, "Bobby");
    EXPECT_EQ(event->roster.front().subscription, gloox::S10nBoth);
    EXPECT_EQ(event->roster.front().groups, (std::vector<std::string>{"同事", "球友"}));

    // Presence events carry the bare JID even though the callback names a resource.
    listener.handleRosterPresence(bob, "Vesko", gloox::Presence::Away, "开会");
    event = Only();
    EXPECT_EQ(event->kind, IMEV_ROSTER_PRESENCE);
    EXPECT_EQ(event->peer.full(), "bob@127.0.0.1");  // no resource
    EXPECT_EQ(event->presence, gloox::Presence::Away);
    EXPECT_EQ(event->text, "开会");

    // One of two resources leaves: the friend stays online until the last one goes.
    bob.setPresence("phone", gloox::Presence::Available);
    // With phone still available, Vesko leaving reports Available. Once phone is removed too, the
    // same callback reports Unavailable.
    listener.handleRosterPresence(bob, "Vesko", gloox::Presence::Unavailable, "");
    event = Only();
    EXPECT_EQ(event->presence, gloox::Presence::Available);
    bob.removeResource("phone");
    listener.handleRosterPresence(bob, "phone", gloox::Presence::Unavailable, "");
    EXPECT_EQ(Only()->presence, gloox::Presence::Unavailable);

    // Nothing is approved on the wire until the user has answered.
    EXPECT_FALSE(listener.handleSubscriptionRequest(gloox::JID("carol@127.0.0.1/x"), "加个好友"));
    event = Only();
    EXPECT_EQ(event->kind, IMEV_SUBSCRIBE_REQUEST);
    // The request event keeps the full JID with its resource, unlike presence events.
    EXPECT_EQ(event->peer.full(), "carol@127.0.0.1/x");
    EXPECT_EQ(event->text, "加个好友");

    // Pointers to member functions let one loop check that each item callback posts its own kind
    // with the bare JID.
    const struct {
        void (IMRosterListener::*call)(const gloox::JID&);
        int kind;
    } items[] = {
        {&IMRosterListener::handleItemAdded, IMEV_ITEM_ADDED},
        {&IMRosterListener::handleItemSubscribed, IMEV_ITEM_SUBSCRIBED},
        {&IMRosterListener::handleItemRemoved, IMEV_ITEM_REMOVED},
        {&IMRosterListener::handleItemUnsubscribed, IMEV_ITEM_UNSUBSCRIBED},
    };
    for (const auto& item : items) {
        (listener.*item.call)(gloox::JID("dave@127.0.0.1"));
        event = Only();
        EXPECT_EQ(event->kind, item.kind);
        EXPECT_EQ(event->peer.bare(), "dave@127.0.0.1");
    }
    // An item update posts no event at all.
    listener.handleItemUpdated(gloox::JID("dave@127.0.0.1"));
    EXPECT_TRUE(receiver_.TakeAll().empty());
}

TEST_F(HandlersTest, VCardAnswers) {
    // The own JID given here becomes the peer when an answer arrives from an empty JID.
    IMVcardHandler handler(&poster_, gloox::JID("me@127.0.0.1"));
    handler.handleVCard(gloox::JID("bob@127.0.0.1"), nullptr);
    auto event = Only();
    EXPECT_EQ(event->kind, IMEV_VCARD);
    ASSERT_TRUE(event->vcard);  // a reply without vCard data is an empty vCard
    EXPECT_TRUE(event->vcard->nickname().empty());

    gloox::VCard card;
    card.setNickname("小明");
    handler.handleVCard(gloox::JID("bob@127.0.0.1"), &card);
    card.setNickname("changed later");
    event = Only();
    EXPECT_EQ(event->vcard->nickname(), "小明");  // the event has its own copy
    handler.handleVCard(gloox::JID(), &card);
    EXPECT_EQ(Only()->peer.full(), "me@127.0.0.1") << "an answer from nobody is the own vCard";

    // A store result posts IMEV_VCARD_STORED both on success and on a forbidden error. A fetch
    // result posts IMEV_VCARD_FETCHED even on item-not-found, so errors have no event kind of
    // their own.
    handler.handleVCardResult(gloox::VCardHandler::StoreVCard, gloox::JID("me@127.0.0.1"),
                              gloox::StanzaErrorUndefined);
    EXPECT_EQ(Only()->kind, IMEV_VCARD_STORED);
    handler.handleVCardResult(gloox::VCardHandler::StoreVCard, gloox::JID("me@127.0.0.1"),
                              gloox::StanzaErrorForbidden);
    EXPECT_EQ(Only()->kind, IMEV_VCARD_STORED);
    handler.handleVCardResult(gloox::VCardHandler::FetchVCard, gloox::JID("x@127.0.0.1"),
                              gloox::StanzaErrorItemNotFound);
    EXPECT_EQ(Only()->kind, IMEV_VCARD_FETCHED);
}

TEST_F(HandlersTest, SearchAnswers) {
    IMSearchHandler handler(&poster_);
    // An empty result list still posts one IMEV_SEARCH_RESULT with no results.
    handler.handleSearchResult(gloox::JID("127.0.0.1"), quillo::SearchResultList{});
    auto event = Only();
    EXPECT_EQ(event->kind, IMEV_SEARCH_RESULT);
    EXPECT_TRUE(event->results.empty());

    quillo::SearchFieldStruct a, b;
    a.setNick("甲");
    b.setNick("乙");
    // Results keep the order in which the list gave them.
    handler.handleSearchResult(gloox::JID("127.0.0.1"), quillo::SearchResultList{&a, &b});
    event = Only();
    ASSERT_EQ(event->results.size(), 2u);
    EXPECT_EQ(event->results.front()->nick(), "甲");
    EXPECT_EQ(event->results.back()->nick(), "乙");

    // A search form arriving posts nothing, while a search error with no stanza posts
    // IMEV_SEARCH_ERROR.
    handler.handleSearchFields(gloox::JID("127.0.0.1"), 3, "fill in");
    EXPECT_TRUE(receiver_.TakeAll().empty());
    handler.handleSearchError(gloox::JID("127.0.0.1"), nullptr);
    EXPECT_EQ(Only()->kind, IMEV_SEARCH_ERROR);
}

TEST_F(HandlersTest, ConnectionEventsAndCertificateChecks) {
    IMConnectionListener listener(&poster_, nullptr);
    listener.onConnect();
    EXPECT_EQ(Only()->kind, IMEV_CONNECTED);

    gloox::CertInfo good{};
    good.status = gloox::CertOk;
    // A status of CertOk is accepted; a self-signed certificate carrying the invalid and
    // unknown-signer flags is refused.
    EXPECT_TRUE(listener.onTLSConnect(good));

    gloox::CertInfo selfSigned{};
    selfSigned.status = gloox::CertInvalid | gloox::CertSignerUnknown;
    EXPECT_FALSE(listener.onTLSConnect(selfSigned));
    // The refusal is remembered: the TLS-failure disconnect that follows names the refused
    // certificate's flags in its text. So onTLSConnect must come before onDisconnect for that text
    // to appear.
    listener.onDisconnect(gloox::ConnTlsFailed);
    auto event = Only();
    EXPECT_EQ(event->kind, IMEV_DISCONNECTED);
    EXPECT_EQ(event->error, gloox::ConnTlsFailed);
    EXPECT_EQ(event->text, "certificate refused: not trusted, unknown issuer");

    // A disconnect the user asked for has no text and is not marked as a resource conflict.
    listener.onDisconnect(gloox::ConnUserDisconnected);
    event = Only();
    EXPECT_EQ(event->error, gloox::ConnUserDisconnected);
    EXPECT_TRUE(event->text.empty());
    EXPECT_FALSE(event->resourceConflict);

    // The description lists flags in a fixed order, expired before wrong peer, separated by
    // commas.
    EXPECT_EQ(IMConnectionListener::DescribeCertStatus(gloox::CertWrongPeer | gloox::CertExpired),
              "expired, issued for another server");
}

TEST_F(HandlersTest, EventsWithoutReceiverAreDropped) {
    // A poster built with no receiver drops events, so handling a message simply returns. The
    // disco handler refuses a set query by returning false.
    IMEventPoster nobody;
    IMMessageHandler handler(&nobody);
    handler.handleMessage(gloox::Message(gloox::Message::Chat, gloox::JID("a@b"), "x"));
    IMDiscoHandler disco;
    EXPECT_FALSE(disco.handleDiscoSet(gloox::IQ(gloox::IQ::Set, gloox::JID("a@b"))));
}

TEST(IMLogHandlerTest, ComposesTheLine) {
    // A line holds the level name, then the area name with its trailing period, then the message.
    // Level 3 and area 0x40 have no names, which leaves those parts empty.
    EXPECT_EQ(IMLogHandler::ComposeLine(0, 0x40000, "<presence/>"),
              "LogLevelDebug\n\tareaOutgoing XML.: \n\tMessage:<presence/>");
    EXPECT_EQ(IMLogHandler::ComposeLine(2, 0x1, "bad"),
              "LogLevelError\n\tareaLog messages from Parser.: \n\tMessage:bad");
    EXPECT_EQ(IMLogHandler::ComposeLine(3, 0x40, "m"), "\n\tarea: \n\tMessage:m");
    EXPECT_STREQ(IMLogHandler::LevelName(1), "LogLevelWarning");
    // The all-areas value 0xFFFFFF has a name of its own.
    EXPECT_STREQ(IMLogHandler::AreaName(0xFFFFFF), "All log sources.");
}

TEST(IMLogHandlerTest, KeepsTheAuthenticationExchangeOut) {
    const std::string hidden = "[authentication exchange not logged]";
    struct Case {
        const char* message;
        const char* logged;
    };
    // Stanzas of the SASL exchange and of jabber:iq:auth are replaced whole. Message bodies become
    // their byte count, 22 for the sentence here. Empty and lookalike elements such as body/ and
    // bodyguard are left alone, and the secret anywhere else turns into ***. The mechanism list
    // and authority only resemble the exchange, so they pass unchanged.
    const Case cases[] = {
        {"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AGFsaWNlAHMzY3JldA==</auth>",
         nullptr},
        {"<challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>cj1meWtvK2Q=</challenge>", nullptr},
        {"<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>Yz1iaXdzLHI9</response>", nullptr},
        {"<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>dj1ybUY5cHF=</success>", nullptr},
        {"<iq type='set' id='a1'><query xmlns='jabber:iq:auth'><password>s3cret</password></query></iq>",
         nullptr},
        // What people write to each other stays out of the log; only its length is kept.
        {"<message to='b@x'><body>my password is s3cret!</body></message>",
         "<message to='b@x'><body>[22 bytes]</body></message>"},
        {"<message><body xml:lang='en'>a</body><body/><bodyguard>x</bodyguard><body>b</body></message>",
         "<message><body xml:lang='en'>[1 bytes]</body><body/><bodyguard>x</bodyguard><body>[1 bytes]</body>"
         "</message>"},
        {"<message><subject>s3cret plans</subject></message>",
         "<message><subject>*** plans</subject></message>"},
        {"<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN</mechanism>"
         "</mechanisms></stream:features>",
         "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN</mechanism>"
         "</mechanisms></stream:features>"},
        {"<authority/>", "<authority/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(IMLogHandler::Redact(c.message, "s3cret"), c.logged ? c.logged : hidden);
    }
    // A one-character secret would match too much text, so it is not searched for.
    EXPECT_EQ(IMLogHandler::Redact("a1 b1", "1"), "a1 b1");  // too short to hunt for
    // A long stanza (a vCard with a photo) is cut: the log grows by a bounded line.
    const std::string logged = IMLogHandler::Redact(std::string(100000, 'v'), "s3cret");
    EXPECT_EQ(logged, std::string(IMLogHandler::kMaxLoggedBytes, 'v') + "... [95904 bytes not logged]");
}

TEST(IMJidTest, OnlyThisServersUsersHaveAnImNumber) {
    struct Case {
        const char* jid;
        const char* server;
        const char* id;
    };
    // The id is the JID's node only when its domain equals the server, ignoring case. A domain
    // with anything before or after the server gives an empty id, as do a JID without a node and
    // an empty server.
    const Case cases[] = {
        {"1234@127.0.0.1/Vesko", "127.0.0.1", "1234"},
        {"1234@127.0.0.1", "127.0.0.1", "1234"},
        {"1234@IM.Example.org", "im.example.ORG", "1234"},
        {"1234@127.0.0.2", "127.0.0.1", ""},
        {"1234@x127.0.0.1", "127.0.0.1", ""},
        {"1234@127.0.0.1.evil", "127.0.0.1", ""},
        {"127.0.0.1", "127.0.0.1", ""},
        {"1234@127.0.0.1", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jid);
        EXPECT_EQ(UserIdFromJid(gloox::JID(c.jid), c.server), c.id);
    }
    // The reverse joins the id and the server with an @ and adds no resource.
    EXPECT_EQ(BareJidText("1234", "127.0.0.1"), "1234@127.0.0.1");
}

}  // namespace
