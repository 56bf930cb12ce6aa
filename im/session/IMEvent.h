// One XMPP callback turned into a record for the IM panel (built on the XMPP thread, then owned
// by whoever receives it).
#pragma once

#include <gloox/jid.h>
#include <gloox/vcard.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "im/session/SearchFieldStruct.h"

enum IMEventKind : int {
    IMEV_SUBSCRIBE_REQUEST = 0,
    IMEV_UNSUBSCRIBE_REQUEST = 1,
    IMEV_ROSTER_PRESENCE = 2,
    IMEV_ROSTER = 3,
    IMEV_ITEM_UNSUBSCRIBED = 4,
    IMEV_ITEM_REMOVED = 5,
    IMEV_ITEM_SUBSCRIBED = 6,  // a contact we asked is a friend now; `roster` holds our item of it
    IMEV_ITEM_ADDED = 7,
    IMEV_MESSAGE = 8,
    IMEV_VCARD = 9,
    IMEV_VCARD_STORED = 10,
    IMEV_VCARD_FETCHED = 11,
    IMEV_DISCONNECTED = 12,
    IMEV_CONNECTED = 13,
    IMEV_SEARCH_RESULT = 14,
    IMEV_SEARCH_ERROR = 15,
};

// The window message number the UI posts events under (a plain number, not WM_USER based).
inline constexpr int WM_IM_EVENT = 100;

// One roster item, copied on the XMPP thread so the UI never reads the library's roster.
struct IMRosterEntry {
    std::string jid;       // bare JID text
    std::string name;      // roster (remark) name, UTF-8
    int subscription = 0;  // gloox::SubscriptionType (8 = both)
    std::vector<std::string> groups;
};

struct IMEvent {
    IMEvent() = default;
    IMEvent(const IMEvent&) = delete;
    IMEvent& operator=(const IMEvent&) = delete;

    int kind = 0;         // IMEventKind
    std::string name;     // display name; filled by the IM panel for chat messages
    gloox::JID peer;      // requester, roster item (bare), sender (full), vCard owner
    std::string text;     // presence status or the subscription request's message
    int presence = 0;     // gloox::Presence::PresenceType
    bool shown = false;   // the friend-request notice has been dealt with
    int messageType = 0;  // gloox::Message::MessageType
    std::string body;     // message body, UTF-8
    int error = 0;        // gloox::ConnectionError of a disconnect
    std::list<IMRosterEntry> roster;
    std::unique_ptr<gloox::VCard> vcard;
    std::list<std::unique_ptr<quillo::SearchFieldStruct>> results;

    // Disconnects only: the stream error the server gave (gloox::StreamError), and whether it
    // said another login took this resource over. After a takeover the owner must not log in
    // again by itself, or two copies of one account would knock each other off forever.
    int streamError = 0;
    bool resourceConflict = false;
};

// Where the session delivers its events. Called on the XMPP thread; the implementation hands
// the event to its own thread (the IM panel posts it as WM_IM_EVENT) and returns at once.
// Returning false means the receiver is gone; the event is then simply destroyed.
class IMEventReceiver {
public:
    virtual ~IMEventReceiver() = default;
    virtual bool PostIMEvent(std::unique_ptr<IMEvent> event) = 0;
};
