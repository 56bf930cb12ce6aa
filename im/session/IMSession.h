// The program's one XMPP session.
//
// One thread (started by the constructor, ended by the destructor) owns the XMPP client: it
// runs the commands that the public operations queue and otherwise sleeps until the server
// sends something, a command is queued (an eventfd that its wait includes) or the session ends,
// so an idle session costs no wake-ups. Everything the server sends comes back as IMEvents
// handed to the receiver on that thread. The queue's lock is the only one shared with callers;
// it also guards the few plain fields below.
//
//   constructed --Login ok--> logged in (connecting/negotiating on the session thread)
//        ^                        |  IMEV_CONNECTED: online
//        |                        |  IMEV_DISCONNECTED (server gone, conflict, refused cert)
//        +------ Disconnect ------+
//   A later Login reconnects the same client with the first JID and password.
//
// Operations are fire-and-forget and may be called from any thread; those that need the
// client do nothing before the first Login, and those that talk to the server do nothing
// while the connection is down.
#pragma once

#include <gloox/jid.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "im/session/IMContact.h"
#include "im/session/IMEventPoster.h"
#include "im/session/IMSearchCriteria.h"

class IMSessionCore;

class IMSession {
public:
    static constexpr int kDefaultPort = 8080;
    // Connect attempts give up after this.
    static constexpr int kConnectTimeoutMs = 10000;
    // Without eventfds (the system refused them) the thread looks for commands this often.
    static constexpr int kFallbackSliceMs = 50;
    // A connection that cannot be read but has not closed is tried again this often.
    static constexpr int kUnreadableRetryMs = 1000;

    explicit IMSession(IMEventReceiver* receiver = nullptr);
    // Ends the stream, stops the session thread and drops queued commands; never hangs.
    ~IMSession();
    IMSession(const IMSession&) = delete;
    IMSession& operator=(const IMSession&) = delete;

    void SetReceiver(IMEventReceiver* receiver) { poster_.SetReceiver(receiver); }

    // The XMPP server: the domain of every JID and where to connect (numeric addresses need no
    // name lookup). Set by the login sequence before the first Login.
    void SetServer(const std::string& host, int port);
    std::string server() const;
    int port() const;

    // CA files the server certificate is checked against besides the system's CAs, which are
    // always trusted. The default is the file named by QUILLO_TRUST_CA.
    void SetTrustedCaFiles(std::vector<std::string> files);
    static std::vector<std::string> DefaultTrustedCaFiles();

    // Blocks until the connect has been started (or has failed) on the session thread. False for
    // an empty account or server, a JID that cannot be built, or a connect that failed at once;
    // the outcome of the negotiation arrives as IMEV_CONNECTED or IMEV_DISCONNECTED.
    bool Login(const std::string& password, const std::string& accountId);
    bool loggedIn() const;
    // The IM panel's own disconnect (reason ConnUserDisconnected); clears loggedIn.
    void Disconnect();

    // `text` is the JSON message body (IMMessageBody). Nothing for an empty IM number or before
    // the first login.
    void SendChatMessage(const std::string& imNumber, const std::string& text);
    // Subscribes with a remark name and a group (no group element when empty).
    void AddContact(const std::string& imNumber, const std::string& remarkName, const std::string& group,
                    const std::string& requestText);
    void SendFriendRequest(const std::string& imNumber, const std::string& requestText);
    // The user's answer to a friend request (IMEV_SUBSCRIBE_REQUEST's peer).
    void AnswerSubscriptionRequest(const gloox::JID& requester, bool approve);
    void RemoveContact(const std::string& imNumber);
    // Sets the roster name of a friend, on the server too; nothing for an empty name.
    void RenameContact(const std::string& imNumber, const std::string& name);
    void SetPresence(int presenceType);
    void FetchVCard(const std::string& imNumber);
    void StoreVCard(const IMContact& own);
    // Presence with the signature, then the vCard; only while logged in.
    void PublishStatus(const IMContact& own);
    void Search(const IMSearchCriteria& criteria);

    // "<imNumber>@<server>".
    gloox::JID PeerJid(const std::string& imNumber) const;
    // Waits until every command queued before this call has run; false on timeout.
    bool Flush(std::chrono::milliseconds timeout);

private:
    using Command = std::function<void(IMSessionCore&)>;
    void Post(Command command);
    void ThreadProc();
    // Sleeps until a command is queued, the session ends or `timeoutMs` passed (-1: no limit).
    void WaitForCommand(int timeoutMs) const;

    IMEventPoster poster_;
    int stopFd_ = -1;     // readable once the session ends
    int commandFd_ = -1;  // readable while commands wait in the queue

    mutable std::mutex lock_;
    std::deque<Command> queue_;
    bool stopping_ = false;
    std::string server_;
    int port_ = kDefaultPort;
    bool loggedIn_ = false;
    bool everLoggedIn_ = false;
    std::vector<std::string> caFiles_;

    std::thread thread_;
};
