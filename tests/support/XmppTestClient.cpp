/*
 * A gloox XMPP client for tests that logs in over required TLS and records roster events for the
 * test to wait on. LogIn builds and connects the client, then starts a receiver thread that calls
 * recv in a loop while holding clientLock_. The gloox listener callbacks run inside that recv and
 * push Heard entries through Record. Take blocks on heardChanged_ until a matching entry arrives
 * and removes it. LogOut must stop and join the receiver before the client is destroyed, and every
 * command takes clientLock_ so it never runs during a recv.
 */
#include "tests/support/XmppTestClient.h"

#include <gloox/rostermanager.h>
#include <gloox/tlsbase.h>

#include <algorithm>

namespace testsupport {

XmppTestClient::XmppTestClient(const std::string& host, int port, const std::string& caFile)
    : host_(host), port_(port), caFile_(caFile) {}

XmppTestClient::~XmppTestClient() {
    LogOut();
}

bool XmppTestClient::LogIn(const std::string& user, const std::string& password,
                           std::chrono::milliseconds timeout) {
    // A second LogIn first ends the session already open, so there is never more than one client
    // or receiver thread.
    LogOut();
    {
        std::lock_guard<std::recursive_mutex> lk(clientLock_);
        // The full JID is user@host/test, and the connection goes to port_ on host_.
        client_ = std::make_unique<gloox::Client>(gloox::JID(user + "@" + host_ + "/test"), password, port_);
        client_->setServer(host_);
        client_->setCACerts({caFile_});
        client_->registerConnectionListener(this);
        client_->rosterManager()->registerRosterListener(this, false);
        client_->setTls(gloox::TLSRequired);
        // With false the connect does not block reading, so the receiver thread below drives the
        // stream. On failure connected_ stays false and no thread is started.
        if (!client_->connect(false)) {
            return false;
        }
        // This gloox gives its TLS object only the system's CAs: the test's is added before the
        // handshake starts.
        if (gloox::TLSBase* tls = client_->encryptionImpl()) {
            tls->setCACerts({caFile_});
        }
        connected_ = true;
    }
    stopping_ = false;
    receiver_ = std::thread([this] {
        // Runs until LogOut sets stopping_ or a recv reports anything but ConnNoError.
        while (!stopping_ && connected_) {
            {
                std::lock_guard<std::recursive_mutex> lk(clientLock_);
                // The lock is held for the whole recv, so a command from the test may wait until
                // that recv returns.
                if (client_->recv(20000) != gloox::ConnNoError) {
                    connected_ = false;
                }
            }
            // Lets a caller waiting for the lock in between two receives.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The roster's arrival is taken as proof of a finished login. The thread keeps running even
    // when this times out.
    return Take(Heard::Roster, "", nullptr, timeout);
}

void XmppTestClient::LogOut() {
    // Set before the join so the loop ends after its current recv. The client is then disconnected
    // only once no recv can touch it.
    stopping_ = true;
    if (receiver_.joinable()) {
        receiver_.join();
    }
    std::lock_guard<std::recursive_mutex> lk(clientLock_);
    if (client_) {
        client_->disconnect();
        client_.reset();
    }
    connected_ = false;
}

void XmppTestClient::SendFriendRequest(const std::string& user, const std::string& text) {
    std::lock_guard<std::recursive_mutex> lk(clientLock_);
    client_->rosterManager()->subscribe(gloox::JID(user + "@" + host_), "", {}, text);
}

void XmppTestClient::Approve(const gloox::JID& requester) {
    std::lock_guard<std::recursive_mutex> lk(clientLock_);
    client_->rosterManager()->ackSubscriptionRequest(requester, true);
}

// Returns each roster item's display name; the order follows the roster map's iteration order.
std::vector<std::string> XmppTestClient::RosterNames() {
    std::lock_guard<std::recursive_mutex> lk(clientLock_);
    std::vector<std::string> names;
    for (const auto& [jid, item] : *client_->rosterManager()->roster()) {
        names.push_back(item->name());
    }
    return names;
}

void XmppTestClient::Record(Heard heard) {
    {
        std::lock_guard<std::mutex> lk(heardLock_);
        heard_.push_back(std::move(heard));
    }
    // Notified after the lock is released, so a woken Take can take heardLock_ at once.
    heardChanged_.notify_all();
}

bool XmppTestClient::Take(Heard::Kind kind, const std::string& from, Heard* out,
                          std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lk(heardLock_);
    // Only the first matching entry is removed; entries of other kinds or senders stay queued for
    // later calls. An empty `from` matches any sender. The result is false if nothing matches
    // before the timeout.
    return heardChanged_.wait_for(lk, timeout, [&] {
        auto it = std::find_if(heard_.begin(), heard_.end(), [&](const Heard& h) {
            return h.kind == kind && (from.empty() || h.from == from);
        });
        if (it == heard_.end()) {
            return false;
        }
        if (out) {
            *out = *it;
        }
        heard_.erase(it);
        return true;
    });
}

void XmppTestClient::handleItemSubscribed(const gloox::JID& jid) {
    Record({Heard::Subscribed, User(jid), {}, jid});
}

void XmppTestClient::handleItemRemoved(const gloox::JID& jid) {
    Record({Heard::Removed, User(jid), {}, jid});
}

void XmppTestClient::handleItemUnsubscribed(const gloox::JID& jid) {
    Record({Heard::Unsubscribed, User(jid), {}, jid});
}

void XmppTestClient::handleRoster(const gloox::Roster&) {
    Record({Heard::Roster, {}, {}, {}});
}

bool XmppTestClient::handleSubscriptionRequest(const gloox::JID& jid, const std::string& msg) {
    Record({Heard::SubscriptionRequest, User(jid), msg, jid});
    return false;
}

bool XmppTestClient::handleUnsubscriptionRequest(const gloox::JID& jid, const std::string& msg) {
    Record({Heard::UnsubscriptionRequest, User(jid), msg, jid});
    return true;
}

}  // namespace testsupport
