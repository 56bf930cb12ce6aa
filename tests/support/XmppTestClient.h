// Another person in the IM tests: a plain gloox client, independent of the program's IM session,
// that logs in over TLS, answers and sends friend requests, and records what its roster hears.
// One thread receives; every call into the library is made under one lock.
#pragma once

#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/rosterlistener.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class XmppTestClient : private gloox::ConnectionListener, private gloox::RosterListener {
public:
    // What the client heard, in order.
    struct Heard {
        enum Kind { SubscriptionRequest, Subscribed, Unsubscribed, Removed, UnsubscriptionRequest, Roster };
        Kind kind;
        std::string from;  // user part
        std::string text;
        gloox::JID jid;
    };

    XmppTestClient(const std::string& host, int port, const std::string& caFile);
    ~XmppTestClient() override;

    // Connects as user@host and waits for the roster; false on failure or time-out.
    bool LogIn(const std::string& user, const std::string& password,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void LogOut();

    void SendFriendRequest(const std::string& user, const std::string& text);
    void Approve(const gloox::JID& requester);
    // Waits for the first not yet taken event of that kind from that user.
    bool Take(Heard::Kind kind, const std::string& from, Heard* out = nullptr,
              std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::vector<std::string> RosterNames();

private:
    void Record(Heard heard);
    std::string User(const gloox::JID& jid) const { return jid.username(); }

    // ConnectionListener
    void onConnect() override {}
    void onDisconnect(gloox::ConnectionError) override { connected_ = false; }
    bool onTLSConnect(const gloox::CertInfo& info) override { return info.status == gloox::CertOk; }
    // RosterListener
    void handleItemAdded(const gloox::JID&) override {}
    void handleItemSubscribed(const gloox::JID& jid) override;
    void handleItemRemoved(const gloox::JID& jid) override;
    void handleItemUpdated(const gloox::JID&) override {}
    void handleItemUnsubscribed(const gloox::JID& jid) override;
    void handleRoster(const gloox::Roster& roster) override;
    void handleRosterPresence(const gloox::RosterItem&, const std::string&, gloox::Presence::PresenceType,
                              const std::string&) override {}
    void handleSelfPresence(const gloox::RosterItem&, const std::string&, gloox::Presence::PresenceType,
                            const std::string&) override {}
    bool handleSubscriptionRequest(const gloox::JID& jid, const std::string& msg) override;
    bool handleUnsubscriptionRequest(const gloox::JID& jid, const std::string& msg) override;
    void handleNonrosterPresence(const gloox::Presence&) override {}
    void handleRosterError(const gloox::IQ&) override {}

    std::string host_;
    int port_;
    std::string caFile_;
    std::recursive_mutex clientLock_;
    std::unique_ptr<gloox::Client> client_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> stopping_{false};
    std::thread receiver_;

    std::mutex heardLock_;
    std::condition_variable heardChanged_;
    std::vector<Heard> heard_;
};

}  // namespace testsupport
