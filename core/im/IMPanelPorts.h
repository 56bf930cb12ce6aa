// What the IM panel's logic drives: the XMPP session, its timers, and the windows around it
// (the IM view: the IM page with its dialogs and the main window's IM parts; the chat window).
// The IM service (IMService) forwards them to the windows attached to it; tests implement them
// with fakes. All are called on the UI thread.
#pragma once

#include <gloox/jid.h>

#include <optional>
#include <string>
#include <vector>

#include "im/session/IMContact.h"
#include "im/session/IMEvent.h"
#include "im/session/IMSearchCriteria.h"

class IMPanelSession {
public:
    virtual ~IMPanelSession() = default;
    virtual std::string Server() const = 0;
    virtual void SetServer(const std::string& host, int port) = 0;
    // Starts the login off the UI thread; false while an earlier login is still running.
    virtual bool StartLogin(const std::string& password, const std::string& accountId) = 0;
    virtual bool SessionLoggedIn() const = 0;
    virtual void Disconnect() = 0;
    virtual void FetchVCard(const std::string& imNumber) = 0;
    virtual void StoreVCard(const IMContact& own) = 0;
    virtual void SetPresence(int presence) = 0;
    virtual void AddContact(const std::string& imNumber, const std::string& remarkName,
                            const std::string& group, const std::string& requestText) = 0;
    virtual void SendFriendRequest(const std::string& imNumber, const std::string& requestText) = 0;
    virtual void AnswerSubscriptionRequest(const gloox::JID& requester, bool approve) = 0;
    virtual void RemoveContact(const std::string& imNumber) = 0;
    virtual void RenameContact(const std::string& imNumber, const std::string& name) = 0;
    // What the windows send through the IM service.
    virtual void SendChatMessage(const std::string& imNumber, const std::string& body) = 0;
    virtual void Search(const IMSearchCriteria& criteria) = 0;
    virtual void PublishStatus(const IMContact& own) = 0;
};

class IMPanelTimers {
public:
    virtual ~IMPanelTimers() = default;
    virtual void SetTimer(int id, int periodMs) = 0;
    virtual void KillTimer(int id) = 0;
};

// The chat window (its own window; the panel only calls it).
class IMChatPort {
public:
    virtual ~IMChatPort() = default;
    virtual void OpenChat(IMContact& contact) = 0;
    virtual void AddIncomingMessage(const IMEvent& event, IMContact& contact) = 0;
    virtual bool IsCurrentContact(const std::string& imNumber) const = 0;
    // The chat window is on the screen (not put away behind another bottom tab, closed or gone
    // with the main window).
    virtual bool IsShown() const = 0;
    virtual void ShowHistory() = 0;
    virtual void CloseContact(const std::string& imNumber) = 0;
    virtual void OnContactPresence(const std::string& imNumber) = 0;
    virtual void SetReady(bool ready) = 0;
};

struct AddContactValues {
    std::string imNumber;
    std::string remarkName;
    std::string group;
    std::string requestText;
};

struct AcceptValues {
    std::string remarkName;
    std::string group;
};

// The IM view: everything the IM shows outside the chat window, in one interface. The main
// window's IM parts (own account line, avatar, presence button, the IM page's tab, the tray's
// new-message notice) and the IM page with its modal dialogs; the composition of the windows
// decides which window does what.
class IMPanelHost {
public:
    virtual ~IMPanelHost() = default;
    virtual void SetMyInfo(const std::string& text, bool online, const std::string& statusText) = 0;
    virtual void SetMyPortrait(const std::string& portrait) = 0;
    virtual void SetPresenceButtonOnline() = 0;
    virtual void SwitchToImPage() = 0;
    virtual void BringToFront() = 0;
    // Flashes the tray icon and shows the balloon.
    virtual void NotifyNewMessage(const std::string& title, const std::string& text) = 0;
    // The message sound and one flash of the main window.
    virtual void AlertMessage() = 0;
    virtual void ShowSuggestions() = 0;
    virtual void Redraw() = 0;

    // Message boxes with the caption "IM提示": an information box, and a yes/no question.
    virtual void Inform(const std::string& text) = 0;
    virtual bool Ask(const std::string& text) = 0;
    // What came by itself, not as the answer to the user's command, in a box with the same
    // caption that blocks no window (a call goes on under it); told once while it shows.
    virtual void Announce(const std::string& text) = 0;
    // The request dialog: true when accepted.
    virtual bool RunRequestDialog(const std::string& imNumber, const std::string& requestText) = 0;
    virtual std::optional<AcceptValues> RunAcceptDialog(const std::string& imNumber,
                                                        const std::vector<std::string>& groups) = 0;
    virtual std::optional<AddContactValues> RunAddContactDialog(const std::string& imNumber) = 0;
    virtual std::optional<std::string> RunRemarkDialog(const std::string& current) = 0;
    // The profile dialog (another window): true when an editable one ended with OK.
    virtual bool ShowUserInfo(IMContact& contact, bool editable) = 0;
};
