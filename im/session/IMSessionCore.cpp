// Setting up the XMPP client and carrying out the session's commands on its thread.
#include "im/session/IMSessionCore.h"

#include <gloox/disco.h>
#include <gloox/message.h>
#include <gloox/rosteritem.h>
#include <gloox/rostermanager.h>
#include <gloox/tlsbase.h>

#include "im/session/IMBoundedClient.h"
#include "im/session/IMJid.h"
#include "im/session/IMTcpConnection.h"

IMSessionCore::IMSessionCore(IMEventPoster* poster, int stopFd, int commandFd)
    : poster_(poster), stopFd_(stopFd), commandFd_(commandFd) {
    owner_.Bind();
}

IMSessionCore::~IMSessionCore() {
    CheckThread();
    if (Connected()) {
        client_->disconnect();
    }
    search_.reset();
    vcardManager_.reset();
    client_.reset();
}

void IMSessionCore::CheckThread() const {
    owner_.AssertOwner("IMSessionCore");
}

bool IMSessionCore::Login(const IMLoginParams& params) {
    CheckThread();
    if (!client_) {
        gloox::JID own(BareJidText(params.accountId, params.server) + "/" + kOwnResource);
        if (!own || own.username().empty()) {
            return false;
        }
        client_ = std::make_unique<IMBoundedClient>(own, params.password, params.port);
        client_->setServer(params.server);
        client_->setPort(params.port);
        client_->setTls(gloox::TLSRequired);
        // No stream compression: it would sit beside TLS, where compressing is unsafe, and gloox
        // sets up its zlib streams (about 270 KB) at every connect whether the server offers it or not.
        client_->setCompression(false);
        caFiles_.assign(params.caFiles.begin(), params.caFiles.end());
        client_->setCACerts(caFiles_);
        client_->setConnectionImpl(new IMTcpConnection(client_.get(), client_->logInstance(), params.server,
                                                       params.port, stopFd_, commandFd_,
                                                       params.connectTimeoutMs));

        discoHandler_ = std::make_unique<IMDiscoHandler>();
        logHandler_ = std::make_unique<IMLogHandler>();
        logHandler_->SetSecret(params.password);
        messageHandler_ = std::make_unique<IMMessageHandler>(poster_);
        presenceHandler_ = std::make_unique<IMPresencehandler>();
        vcardHandler_ = std::make_unique<IMVcardHandler>(poster_, own.bareJID());
        searchHandler_ = std::make_unique<IMSearchHandler>(poster_);
        connectionListener_ = std::make_unique<IMConnectionListener>(poster_, client_.get());
        rosterListener_ = std::make_unique<IMRosterListener>(poster_, client_->rosterManager());
        vcardManager_ = std::make_unique<gloox::VCardManager>(client_.get());
        search_ = std::make_unique<quillo::Search>(client_.get());

        client_->logInstance().registerLogHandler(gloox::LogLevelDebug, gloox::LogAreaAll, logHandler_.get());
        client_->registerMessageHandler(messageHandler_.get());
        client_->registerConnectionListener(connectionListener_.get());
        client_->registerPresenceHandler(presenceHandler_.get());
        client_->disco()->registerDiscoHandler(discoHandler_.get());
        // Asynchronous: a friend request is answered only when the user has decided.
        client_->rosterManager()->registerRosterListener(rosterListener_.get(), false);
        client_->disco()->setVersion("Quillo", "1.0", "Linux");
        client_->disco()->setIdentity("Client", "Quillo");
    }
    if (!client_->connect(false)) {
        return false;
    }
    // This gloox loads only the system's CAs when it sets up TLS (and again after every
    // disconnect); the extra ones are added to that TLS object before the handshake starts.
    if (gloox::TLSBase* tls = client_->encryptionImpl()) {
        tls->setCACerts(caFiles_);
    }
    return true;
}

bool IMSessionCore::Connected() const {
    return client_ && client_->state() != gloox::StateDisconnected;
}

gloox::ConnectionError IMSessionCore::Receive(int timeoutMicroseconds) {
    CheckThread();
    if (!Connected()) {
        return gloox::ConnNotConnected;
    }
    return client_->recv(timeoutMicroseconds);
}

void IMSessionCore::Disconnect() {
    CheckThread();
    if (client_) {
        client_->disconnect();
    }
}

void IMSessionCore::SendChat(const gloox::JID& to, const std::string& body) {
    CheckThread();
    if (Connected()) {
        client_->send(gloox::Message(gloox::Message::Chat, to, body));
    }
}

void IMSessionCore::Subscribe(const gloox::JID& to, const std::string& rosterName, const std::string& group,
                              const std::string& message) {
    CheckThread();
    if (!Connected()) {
        return;
    }
    // No group at all rather than one empty group element when none was chosen.
    gloox::StringList groups;
    if (!group.empty()) {
        groups.push_back(group);
    }
    client_->rosterManager()->subscribe(to, rosterName, groups, message);
}

void IMSessionCore::AnswerSubscription(const gloox::JID& requester, bool approve) {
    CheckThread();
    if (Connected()) {
        client_->rosterManager()->ackSubscriptionRequest(requester.bareJID(), approve);
    }
}

void IMSessionCore::RemoveContact(const gloox::JID& jid) {
    CheckThread();
    if (Connected()) {
        client_->rosterManager()->remove(jid);
    }
}

void IMSessionCore::RenameContact(const gloox::JID& jid, const std::string& name) {
    CheckThread();
    if (!client_ || name.empty()) {
        return;
    }
    gloox::RosterItem* item = client_->rosterManager()->getRosterItem(jid);
    if (!item) {
        return;
    }
    item->setName(name);
    // Sent to the server so that the remark name is still there at the next login.
    if (Connected()) {
        client_->rosterManager()->synchronize();
    }
}

void IMSessionCore::SetPresence(int presence, const std::string& status) {
    CheckThread();
    if (client_) {
        client_->setPresence(static_cast<gloox::Presence::PresenceType>(presence), 0, status);
    }
}

void IMSessionCore::FetchVCard(const gloox::JID& jid) {
    CheckThread();
    if (vcardManager_ && Connected()) {
        vcardManager_->fetchVCard(jid, vcardHandler_.get());
    }
}

void IMSessionCore::StoreVCard(const IMContact& own) {
    CheckThread();
    if (vcardManager_ && Connected()) {
        vcardManager_->storeVCard(VCardFromProfile(own).release(), vcardHandler_.get());
    }
}

void IMSessionCore::Search(const gloox::JID& directory, const quillo::SearchFieldStruct& values) {
    CheckThread();
    if (search_ && Connected()) {
        search_->fetchSearchFields(directory, searchHandler_.get());
        search_->search(directory, values, searchHandler_.get());
    }
}
