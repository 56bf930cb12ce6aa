// The XMPP client and everything attached to it. Lives on the session's own thread and is only
// ever touched there (IMSession hands it commands through its queue).
// Owner: the thread that constructs it (the session thread); checked in debug builds.
#pragma once

#include <gloox/client.h>
#include <gloox/vcardmanager.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Common/OwnerThread.h"
#include "im/session/IMConnectionListener.h"
#include "im/session/IMContact.h"
#include "im/session/IMDiscoHandler.h"
#include "im/session/IMEventPoster.h"
#include "im/session/IMLogHandler.h"
#include "im/session/IMMessageHandler.h"
#include "im/session/IMPresencehandler.h"
#include "im/session/IMRosterListener.h"
#include "im/session/IMSearchHandler.h"
#include "im/session/IMVcardHandler.h"
#include "im/session/Search.h"

struct IMLoginParams {
    std::string server;
    int port = 0;
    std::string accountId;
    std::string password;
    std::vector<std::string> caFiles;
    int connectTimeoutMs = 10000;
};

class IMSessionCore {
public:
    // `stopFd` and `commandFd`: see IMTcpConnection.
    IMSessionCore(IMEventPoster* poster, int stopFd, int commandFd);
    ~IMSessionCore();
    IMSessionCore(const IMSessionCore&) = delete;
    IMSessionCore& operator=(const IMSessionCore&) = delete;

    // Creates the client on the first call (later calls reuse it, with its first JID and
    // password) and starts connecting; negotiation goes on in Receive().
    bool Login(const IMLoginParams& params);
    bool HasClient() const { return client_ != nullptr; }
    bool Connected() const;
    // One wait for data (-1: no limit), ended early by a command or the stop; dispatches the
    // handlers' callbacks on this thread. ConnNoError unless the connection could not be read.
    gloox::ConnectionError Receive(int timeoutMicroseconds);
    // Ends the stream as the user's own disconnect (reported as ConnUserDisconnected).
    void Disconnect();

    void SendChat(const gloox::JID& to, const std::string& body);
    void Subscribe(const gloox::JID& to, const std::string& rosterName, const std::string& group,
                   const std::string& message);
    void AnswerSubscription(const gloox::JID& requester, bool approve);
    void RemoveContact(const gloox::JID& jid);
    void RenameContact(const gloox::JID& jid, const std::string& name);
    void SetPresence(int presence, const std::string& status);
    void FetchVCard(const gloox::JID& jid);
    void StoreVCard(const IMContact& own);
    void Search(const gloox::JID& directory, const quillo::SearchFieldStruct& values);

private:
    void CheckThread() const;

    IMEventPoster* poster_;
    int stopFd_;
    int commandFd_;
    COMM::OwnerThread owner_;
    gloox::StringList caFiles_;  // trusted CA files besides the system's
    // Handlers first: they outlive the client and the managers attached to it.
    std::unique_ptr<IMDiscoHandler> discoHandler_;
    std::unique_ptr<IMLogHandler> logHandler_;
    std::unique_ptr<IMMessageHandler> messageHandler_;
    std::unique_ptr<IMPresencehandler> presenceHandler_;
    std::unique_ptr<IMVcardHandler> vcardHandler_;
    std::unique_ptr<IMSearchHandler> searchHandler_;
    std::unique_ptr<IMConnectionListener> connectionListener_;
    std::unique_ptr<IMRosterListener> rosterListener_;
    std::unique_ptr<gloox::Client> client_;
    std::unique_ptr<gloox::VCardManager> vcardManager_;
    std::unique_ptr<quillo::Search> search_;
};
