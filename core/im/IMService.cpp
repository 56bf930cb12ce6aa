// The IM service: the session's events through the mailbox to the model, the windows' commands to
// the session.
#include "core/im/IMService.h"

#include <cassert>

#include "app/Log.h"
#include "core/CoreMailbox.h"
#include "core/im/IMSessionPanelPort.h"
#include "im/session/IMSession.h"

// The model's ports over whichever windows are attached (UI thread). Without a window: the timers
// do not run, chats are only logged, questions are answered "no".
class IMService::Views : public IMPanelHost, public IMChatPort, public IMPanelTimers {
public:
    // Set by AttachViews. Each override below checks its own pointer first, so while a window is
    // detached its calls are dropped, and any query answers false or nullopt.
    IMPanelHost* view = nullptr;
    IMChatPort* chat = nullptr;
    IMPanelTimers* timers = nullptr;

    // IMPanelTimers
    void SetTimer(int id, int periodMs) override {
        // With no timers attached, the model's relogin, connect guard and vCard queue timers are
        // never set, so none of them fires until timers are attached and set again.
        if (timers) {
            timers->SetTimer(id, periodMs);
        }
    }
    void KillTimer(int id) override {
        if (timers) {
            timers->KillTimer(id);
        }
    }

    // IMChatPort
    void OpenChat(IMContact& contact) override {
        if (chat) {
            chat->OpenChat(contact);
        } else {
            // With no chat window, the chat is not opened anywhere; only the contact's id goes to
            // the log.
            LogInfo("IMService::OpenChat()", "chat with " + contact.id);
        }
    }
    void AddIncomingMessage(const IMEvent& event, IMContact& contact) override {
        if (chat) {
            chat->AddIncomingMessage(event, contact);
        } else {
            LogInfo("IMService::OnChatMessage()", "message from " + contact.id);
        }
    }
    // False when no chat window is attached, so the model never treats a contact as the one on
    // screen.
    bool IsCurrentContact(const std::string& imNumber) const override {
        return chat && chat->IsCurrentContact(imNumber);
    }
    bool IsShown() const override { return chat && chat->IsShown(); }
    void ShowHistory() override {
        if (chat) {
            chat->ShowHistory();
        }
    }
    void CloseContact(const std::string& imNumber) override {
        if (chat) {
            chat->CloseContact(imNumber);
        }
    }
    void OnContactPresence(const std::string& imNumber) override {
        if (chat) {
            chat->OnContactPresence(imNumber);
        }
    }
    void SetReady(bool ready) override {
        if (chat) {
            chat->SetReady(ready);
        }
    }

    // IMPanelHost
    void SetMyInfo(const std::string& text, bool online, const std::string& statusText) override {
        if (view) {
            view->SetMyInfo(text, online, statusText);
        }
    }
    void SetMyPortrait(const std::string& portrait) override {
        if (view) {
            view->SetMyPortrait(portrait);
        }
    }
    void SetPresenceButtonOnline() override {
        if (view) {
            view->SetPresenceButtonOnline();
        }
    }
    void SwitchToImPage() override {
        if (view) {
            view->SwitchToImPage();
        }
    }
    void BringToFront() override {
        if (view) {
            view->BringToFront();
        }
    }
    void NotifyNewMessage(const std::string& title, const std::string& text) override {
        if (view) {
            view->NotifyNewMessage(title, text);
        }
    }
    void AlertMessage() override {
        if (view) {
            view->AlertMessage();
        }
    }
    void ShowSuggestions() override {
        if (view) {
            view->ShowSuggestions();
        }
    }
    void Redraw() override {
        if (view) {
            view->Redraw();
        }
    }
    void Inform(const std::string& text) override {
        if (view) {
            view->Inform(text);
        }
    }
    // With no view the answer is "no", so whatever the question guards does not happen.
    bool Ask(const std::string& text) override { return view && view->Ask(text); }
    void Announce(const std::string& text) override {
        if (view) {
            view->Announce(text);
        }
    }
    bool RunRequestDialog(const std::string& imNumber, const std::string& requestText) override {
        return view && view->RunRequestDialog(imNumber, requestText);
    }
    std::optional<AcceptValues> RunAcceptDialog(const std::string& imNumber,
                                                const std::vector<std::string>& groups) override {
        // Nullopt without a view, which the model gets as a cancelled dialog.
        return view ? view->RunAcceptDialog(imNumber, groups) : std::nullopt;
    }
    std::optional<AddContactValues> RunAddContactDialog(const std::string& imNumber) override {
        return view ? view->RunAddContactDialog(imNumber) : std::nullopt;
    }
    std::optional<std::string> RunRemarkDialog(const std::string& current) override {
        return view ? view->RunRemarkDialog(current) : std::nullopt;
    }
    bool ShowUserInfo(IMContact& contact, bool editable) override {
        return view && view->ShowUserInfo(contact, editable);
    }
};

// Builds its own IMSession and, in the delegated constructor, the panel port over it. The model's
// commands then go through that port.
IMService::IMService(std::shared_ptr<CoreMailbox> mailbox, std::string cachePath)
    : IMService(std::move(mailbox), std::make_unique<IMSession>(nullptr), nullptr, std::move(cachePath)) {}

// No session of its own: session_ and port_ stay null and commands_ binds to the caller's session,
// which must outlive the service.
IMService::IMService(std::shared_ptr<CoreMailbox> mailbox, IMPanelSession& session, std::string cachePath)
    : IMService(std::move(mailbox), nullptr, &session, std::move(cachePath)) {}

// The members are initialised in the order the header declares them. port_ exists before commands_
// binds to it, and views_ and tree_ exist before model_ takes references to them. model_ gets the
// same Views object as its timers, host and chat ports.
IMService::IMService(std::shared_ptr<CoreMailbox> mailbox, std::unique_ptr<IMSession> own,
                     IMPanelSession* other, std::string cachePath)
    : mailbox_(std::move(mailbox)),
      session_(std::move(own)),
      port_(session_ ? std::make_unique<IMSessionPanelPort>(*session_) : nullptr),
      commands_(port_ ? *port_ : *other),
      views_(std::make_unique<Views>()),
      model_(commands_, *views_, *views_, *views_, tree_, std::move(cachePath)) {
    // Only the own session is told to deliver here. With another session, the caller hands its
    // events to PostIMEvent.
    if (session_) {
        session_->SetReceiver(this);
    }
}

// Stop runs first so that no session event comes in during teardown. The members left after port_
// are destroyed in reverse order: model_ (which writes the contact cache) goes before tree_ and
// views_, which it refers to.
IMService::~IMService() {
    Stop();
    // The login thread uses the session: it is joined first.
    port_.reset();
}

// Only a session of its own is detached; over another session there is nothing to undo here.
void IMService::Stop() {
    if (session_) {
        session_->SetReceiver(nullptr);
    }
}

void IMService::CheckUiThread() const {
    // The check is an assert, so it is compiled out when NDEBUG is defined.
    assert(mailbox_->OnOwnerThread() && "the IM service's commands run on the UI thread");
}

// Any pointer may be null. Calls from the model made after this go to the new windows.
void IMService::AttachViews(IMPanelHost* view, IMChatPort* chat, IMPanelTimers* timers) {
    CheckUiThread();
    views_->view = view;
    views_->chat = chat;
    views_->timers = timers;
}

// Ownership of the event moves into a shared pointer to const, the form the mailbox carries. The
// result is whether the mailbox took it.
bool IMService::PostIMEvent(std::unique_ptr<IMEvent> event) {
    return mailbox_->Post(std::shared_ptr<const IMEvent>(std::move(event)));
}

// The model always sees the event first. Search replies then go on to the search windows, and only
// when one is set.
void IMService::OnIMEvent(const IMEvent& event) {
    CheckUiThread();
    model_.OnIMEvent(event);
    if ((event.kind == IMEV_SEARCH_RESULT || event.kind == IMEV_SEARCH_ERROR) && search_) {
        search_->OnSearchReply(event);
    }
}

void IMService::OnTimer(int id) {
    CheckUiThread();
    model_.OnTimer(id);
}

// An empty host keeps the session's current server. Empty account or password values keep the
// model's old ones (SetAccount's rule).
void IMService::StartFirstLogin() {
    CheckUiThread();
    if (!login_.host.empty()) {
        commands_.SetServer(login_.host, login_.port);
    }
    model_.SetAccount(login_.account, login_.password);
    model_.StartLogin();
}

void IMService::StartLogin() {
    CheckUiThread();
    model_.StartLogin();
}

void IMService::SendChatMessage(const std::string& imNumber, const std::string& body) {
    CheckUiThread();
    commands_.SendChatMessage(imNumber, body);
}

// While the model is not logged in, the search is dropped without telling the caller.
void IMService::Search(const IMSearchCriteria& criteria) {
    CheckUiThread();
    if (model_.LoggedIn()) {
        commands_.Search(criteria);
    }
}

void IMService::ShowSearch() {
    CheckUiThread();
    if (search_) {
        search_->ShowSearch();
    }
}

// The model keeps the value before it is sent now.
void IMService::SetPresence(int presence) {
    CheckUiThread();
    model_.SetOwnPresence(presence);
    commands_.SetPresence(presence);
}

bool IMService::PublishStatus(const std::string& statusText) {
    CheckUiThread();
    // The signature goes out in the own vCard: only once that has come, or the rest of the
    // profile would be stored blank.
    if (!model_.OwnProfileLoaded() || statusText == model_.OwnProfile().statusText) {
        return false;
    }
    // A copy changed only in the status text is what gets published. The model's own profile is
    // not touched here.
    IMContact own = model_.OwnProfile();
    own.statusText = statusText;
    commands_.PublishStatus(own);
    return true;
}

// Nothing happens for an empty number, for the own account, or when no stranger could be made. The
// chat opens before the IM page is switched to and brought to the front.
void IMService::OpenChatWith(const std::string& imNumber) {
    CheckUiThread();
    if (imNumber.empty() || imNumber == model_.AccountId()) {
        return;
    }
    IMContact* contact = model_.FindContact(imNumber);
    if (!contact) {
        contact = model_.AddStranger(imNumber);
    }
    if (!contact) {
        return;
    }
    model_.OpenChat(*contact);
    views_->SwitchToImPage();
    views_->BringToFront();
}

// The own number takes the same path as any profile, so it waits for this run's vCard.
void IMService::ShowOwnProfile() {
    CheckUiThread();
    model_.OnViewProfileCmd(model_.AccountId());
}

void IMService::OnNoticeClicked() {
    CheckUiThread();
    model_.OnNoticeClicked();
}
