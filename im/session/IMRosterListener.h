// Roster changes, friends' presences and subscription requests, each turned into an IMEvent.
//
// Registered for asynchronous subscription handling: nothing is approved on the wire when a
// request arrives; the user's answer goes out later (IMSession::AnswerSubscriptionRequest).
// The one exception is a request from someone we asked ourselves: the contact who accepted our
// request asks back, and that is answered at once and never shown to the user (the pre-approval
// of RFC 6121); the panel hears of it as IMEV_ITEM_SUBSCRIBED, a friend made.
#pragma once

#include <gloox/rosterlistener.h>
#include <gloox/rostermanager.h>

#include "im/session/IMEventPoster.h"

class IMRosterListener : public gloox::RosterListener {
public:
    // `roster` is the client's roster manager (used to drop a friend who unsubscribes); may be null.
    IMRosterListener(IMEventPoster* poster, gloox::RosterManager* roster)
        : poster_(poster), roster_(roster) {}

    void handleItemAdded(const gloox::JID& jid) override { PostPeer(IMEV_ITEM_ADDED, jid); }
    // The contact granted our request: the event carries our roster item (group, remark name).
    void handleItemSubscribed(const gloox::JID& jid) override { PostFriendMade(jid); }
    void handleItemRemoved(const gloox::JID& jid) override { PostPeer(IMEV_ITEM_REMOVED, jid); }
    void handleItemUpdated(const gloox::JID&) override {}
    void handleItemUnsubscribed(const gloox::JID& jid) override { PostPeer(IMEV_ITEM_UNSUBSCRIBED, jid); }
    void handleRoster(const gloox::Roster& roster) override;
    void handleRosterPresence(const gloox::RosterItem& item, const std::string& resource,
                              gloox::Presence::PresenceType presence, const std::string& msg) override;
    void handleSelfPresence(const gloox::RosterItem&, const std::string&, gloox::Presence::PresenceType,
                            const std::string&) override {}
    bool handleSubscriptionRequest(const gloox::JID& jid, const std::string& msg) override;
    bool handleUnsubscriptionRequest(const gloox::JID& jid, const std::string& msg) override;
    void handleNonrosterPresence(const gloox::Presence&) override {}
    void handleRosterError(const gloox::IQ&) override {}

    // Whether our roster item shows a request of our own for the contact's presence, pending or
    // granted (none+out, to, from+out, both, with or without a request of theirs pending).
    static bool WeAskedFor(gloox::SubscriptionType subscription);

private:
    void PostPeer(IMEventKind kind, const gloox::JID& jid);
    void PostFriendMade(const gloox::JID& jid);

    IMEventPoster* poster_;
    gloox::RosterManager* roster_;
};
