// Copies of roster state for the IM panel, made on the XMPP thread.
#include "im/session/IMRosterListener.h"

#include <gloox/rosteritem.h>

void IMRosterListener::PostPeer(IMEventKind kind, const gloox::JID& jid) {
    auto event = IMEventPoster::Make(kind);
    event->peer = jid;
    poster_->Post(std::move(event));
}

void IMRosterListener::handleRoster(const gloox::Roster& roster) {
    auto event = IMEventPoster::Make(IMEV_ROSTER);
    for (const auto& [jid, item] : roster) {
        if (!item) {
            continue;
        }
        IMRosterEntry entry;
        entry.jid = item->jidJID().bare();
        entry.name = item->name();
        entry.subscription = item->subscription();
        const gloox::StringList groups = item->groups();  // a copy, not a reference
        entry.groups.assign(groups.begin(), groups.end());
        event->roster.push_back(std::move(entry));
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
