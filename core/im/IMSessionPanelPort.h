// The IM panel's view of the real XMPP session. The login runs on a thread of its own, since
// IMSession::Login waits until the connect has started; only one runs at a time, and the thread
// touches nothing but the session.
#pragma once

#include <atomic>
#include <thread>

#include "core/im/IMPanelPorts.h"
#include "im/session/IMSession.h"

class IMSessionPanelPort : public IMPanelSession {
public:
    explicit IMSessionPanelPort(IMSession& session) : session_(session) {}
    // Waits for a running login (it ends within the session's connect time-out).
    ~IMSessionPanelPort() override;

    std::string Server() const override { return session_.server(); }
    void SetServer(const std::string& host, int port) override { session_.SetServer(host, port); }
    bool StartLogin(const std::string& password, const std::string& accountId) override;
    bool SessionLoggedIn() const override { return session_.loggedIn(); }
    void Disconnect() override { session_.Disconnect(); }
    void FetchVCard(const std::string& imNumber) override { session_.FetchVCard(imNumber); }
    void StoreVCard(const IMContact& own) override { session_.StoreVCard(own); }
    void SetPresence(int presence) override { session_.SetPresence(presence); }
    void AddContact(const std::string& imNumber, const std::string& remarkName, const std::string& group,
                    const std::string& requestText) override {
        session_.AddContact(imNumber, remarkName, group, requestText);
    }
    void SendFriendRequest(const std::string& imNumber, const std::string& requestText) override {
        session_.SendFriendRequest(imNumber, requestText);
    }
    void AnswerSubscriptionRequest(const gloox::JID& requester, bool approve) override {
        session_.AnswerSubscriptionRequest(requester, approve);
    }
    void RemoveContact(const std::string& imNumber) override { session_.RemoveContact(imNumber); }
    void RenameContact(const std::string& imNumber, const std::string& name) override {
        session_.RenameContact(imNumber, name);
    }
    void SendChatMessage(const std::string& imNumber, const std::string& body) override {
        session_.SendChatMessage(imNumber, body);
    }
    void Search(const IMSearchCriteria& criteria) override { session_.Search(criteria); }
    void PublishStatus(const IMContact& own) override { session_.PublishStatus(own); }

private:
    IMSession& session_;
    std::thread login_;
    std::atomic<bool> loginRunning_{false};
};
