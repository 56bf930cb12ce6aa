// The IM service: the XMPP session, the IM login's thread, the IM panel's model (login states,
// friends, notices, profiles) and the contact tree's model. The windows are its views: the IM
// view (IMPanelHost), the chat window (IMChatPort), the search windows (IMSearchView) and the
// panel's timers; they send their commands here and never reach the session.
//
// Threads:
//   session thread  PostIMEvent: the event goes into the core's mailbox as a copied value
//   login thread    runs only IMSession::Login (IMSessionPanelPort)
//   UI thread       everything else: the mailbox's drain hands each event to OnIMEvent, which
//                   updates the model and through it the views
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/im/IMPanelModel.h"
#include "core/im/IMTreeModel.h"
#include "im/session/IMEvent.h"
#include "im/session/IMSearchCriteria.h"

class CoreMailbox;
class IMSession;
class IMSessionPanelPort;

// What the login reply gives the IM login.
struct ImLoginSettings {
    std::string account;
    std::string password;
    std::string host;
    int port = 8080;
};

// The user search's windows: the search form and the result list.
class IMSearchView {
public:
    virtual ~IMSearchView() = default;
    virtual void ShowSearch() = 0;
    // A search reply (IMEV_SEARCH_RESULT or IMEV_SEARCH_ERROR).
    virtual void OnSearchReply(const IMEvent& event) = 0;
};

class IMService : public IMEventReceiver {
public:
    // Over a session of its own. `cachePath` is the contact cache file (empty: none). The
    // session's events go into the mailbox; the service refuses them once the mailbox is closed.
    IMService(std::shared_ptr<CoreMailbox> mailbox, std::string cachePath);
    // Over another session (tests): its events are handed to PostIMEvent by the caller.
    IMService(std::shared_ptr<CoreMailbox> mailbox, IMPanelSession& session, std::string cachePath);
    // Writes the contact cache; waits for a running login thread.
    ~IMService() override;
    IMService(const IMService&) = delete;
    IMService& operator=(const IMService&) = delete;

    // --- Views (UI thread). Null detaches; until attached, what they would show is dropped
    // (chats only logged, questions answered "no"). ---
    void AttachViews(IMPanelHost* view, IMChatPort* chat, IMPanelTimers* timers);
    void SetSearchView(IMSearchView* search) { search_ = search; }

    // --- Events. ---
    // Session thread: into the mailbox.
    bool PostIMEvent(std::unique_ptr<IMEvent> event) override;
    // UI thread (the mailbox's drain): the model, and the search windows for search replies.
    void OnIMEvent(const IMEvent& event);
    // UI thread: one of the panel's timers (imtimer ids) fired.
    void OnTimer(int id);
    // No more events reach the service (the core is going).
    void Stop();

    // --- The login (UI thread). ---
    void SetLogin(const ImLoginSettings& login) { login_ = login; }
    const ImLoginSettings& Login() const { return login_; }
    // After the first registration: the session's server and the model's account from the login
    // settings, then the login.
    void StartFirstLogin();
    void StartLogin();
    bool LoggedIn() const { return model_.LoggedIn(); }

    // --- The windows' commands (UI thread). ---
    void SendChatMessage(const std::string& imNumber, const std::string& body);
    // Sent only while logged in.
    void Search(const IMSearchCriteria& criteria);
    void ShowSearch();
    // The own presence: re-sent every 120 s from now on, and sent now.
    void SetPresence(int presence);
    // The own status text (the signature), published with the own vCard once that has come;
    // false when it was not sent (not loaded yet, or unchanged).
    bool PublishStatus(const std::string& statusText);
    // The chat with someone (a friend, or a stranger made for the chat), the IM page in front;
    // nothing for the own IM number.
    void OpenChatWith(const std::string& imNumber);
    // The own profile, shown once its vCard has come.
    void ShowOwnProfile();
    // The user clicked the tray notice.
    void OnNoticeClicked();

    IMPanelModel& Model() { return model_; }
    IMTreeModel& Tree() { return tree_; }
    // The session of its own (null over another one); tests only: windows go through the
    // commands above.
    IMSession* Session() { return session_.get(); }

    // Debug builds: the caller runs on the UI thread (the mailbox's owner).
    void CheckUiThread() const;

private:
    class Views;
    IMService(std::shared_ptr<CoreMailbox> mailbox, std::unique_ptr<IMSession> own, IMPanelSession* other,
              std::string cachePath);

    std::shared_ptr<CoreMailbox> mailbox_;
    std::unique_ptr<IMSession> session_;
    std::unique_ptr<IMSessionPanelPort> port_;  // over session_, when the service has one
    IMPanelSession& commands_;                  // port_, or the other session
    std::unique_ptr<Views> views_;
    IMTreeModel tree_;
    IMPanelModel model_;
    IMSearchView* search_ = nullptr;
    ImLoginSettings login_;
};
