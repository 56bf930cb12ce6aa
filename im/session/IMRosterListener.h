// Roster changes, friends' presences and subscription requests, each turned into an IMEvent.
//
// Registered for asynchronous subscription handling: nothing is approved on the wire when a
// request arrives; the user's answer goes out later (IMSession::AnswerSubscriptionRequest).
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
    void handleItemSubscribed(const gloox::JID& jid) override { PostPeer(IMEV_ITEM_SUBSCRIBED, jid); }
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

private:
    void PostPeer(IMEventKind kind, const gloox::JID& jid);

    IMEventPoster* poster_;
    gloox::RosterManager* roster_;
};
