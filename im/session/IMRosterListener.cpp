// Copies of roster state for the IM panel, made on the XMPP thread.
#include "im/session/IMRosterListener.h"

#include <gloox/rosteritem.h>

void IMRosterListener::PostPeer(IMEventKind kind, const gloox::JID& jid) {
    auto event = IMEventPoster::Make(kind);
    event->peer = jid;
    poster_->Post(std::move(event));
}

namespace {

IMRosterEntry EntryOf(const gloox::RosterItem& item) {
    IMRosterEntry entry;
    entry.jid = item.jidJID().bare();
    entry.name = item.name();
    entry.subscription = item.subscription();
    const gloox::StringList groups = item.groups();  // a copy, not a reference
    entry.groups.assign(groups.begin(), groups.end());
    return entry;
}

}  // namespace

bool IMRosterListener::WeAskedFor(gloox::SubscriptionType subscription) {
    switch (subscription) {
        case gloox::S10nNoneOut:
        case gloox::S10nNoneOutIn:
        case gloox::S10nTo:
        case gloox::S10nToIn:
        case gloox::S10nFromOut:
        case gloox::S10nBoth:
            return true;
        default:
            return false;
    }
}

void IMRosterListener::PostFriendMade(const gloox::JID& jid) {
    auto event = IMEventPoster::Make(IMEV_ITEM_SUBSCRIBED);
    event->peer = jid;
    if (roster_) {
        if (const gloox::RosterItem* item = roster_->getRosterItem(jid.bareJID())) {
            event->roster.push_back(EntryOf(*item));
        }
    }
    poster_->Post(std::move(event));
}

void IMRosterListener::handleRoster(const gloox::Roster& roster) {
    auto event = IMEventPoster::Make(IMEV_ROSTER);
    for (const auto& [jid, item] : roster) {
        if (item) {
            event->roster.push_back(EntryOf(*item));
        }
    }
    poster_->Post(std::move(event));
}

void IMRosterListener::handleRosterPresence(const gloox::RosterItem& item, const std::string&,
                                            gloox::Presence::PresenceType presence, const std::string& msg) {
    auto event = IMEventPoster::Make(IMEV_ROSTER_PRESENCE);
    event->peer = item.jidJID().bareJID();
    event->presence = presence;
    event->text = msg;
    // The library has already dropped the resource that left: a friend still signed in elsewhere
    // stays online, with the presence of a resource that remains.
    if (presence == gloox::Presence::Unavailable) {
        for (const auto& [name, resource] : item.resources()) {
            if (resource && resource->presence() != gloox::Presence::Unavailable) {
                event->presence = resource->presence();
                event->text = resource->message();
                break;
            }
        }
    }
    poster_->Post(std::move(event));
}

bool IMRosterListener::handleSubscriptionRequest(const gloox::JID& jid, const std::string& msg) {
    // The one who accepted our request asks back (or both asked at once, or the answer came while
    // we were away): the user decided when asking, so it is approved now and not shown again.
    if (roster_) {
        const gloox::RosterItem* item = roster_->getRosterItem(jid.bareJID());
        if (item && WeAskedFor(item->subscription())) {
            roster_->ackSubscriptionRequest(jid.bareJID(), true);
            PostFriendMade(jid);
            return true;
        }
    }
    auto event = IMEventPoster::Make(IMEV_SUBSCRIBE_REQUEST);
    event->peer = jid;
    event->text = msg;
    poster_->Post(std::move(event));
    return false;  // ignored in asynchronous mode: the user answers later
}

bool IMRosterListener::handleUnsubscriptionRequest(const gloox::JID& jid, const std::string& msg) {
    auto event = IMEventPoster::Make(IMEV_UNSUBSCRIBE_REQUEST);
    event->peer = jid;
    event->text = msg;
    poster_->Post(std::move(event));
    // The library has already answered "unsubscribed"; a friend who leaves also leaves our roster.
    if (roster_) {
        roster_->remove(jid.bareJID());
    }
    return true;
}
