// The IM page of the main window: the contact tree, the add-friend and search buttons, the hidden
// command box, and the dialogs of the friend commands, over the panel's logic (IMPanelModel).
// IM events arrive through OnIMEvent on the UI thread (the core's mailbox drain). Dialogs are
// opened only from user actions and the tray notice, never from inside the event dispatch; an
// event drained while a dialog runs only updates the lists or queues.
#pragma once

#include <QLineEdit>
#include <memory>
#include <string>

#include "im/panel/CIMFriendMayBeKnowDlg.h"
#include "im/panel/IMContGrpWnd.h"
#include "im/panelcore/IMPanelModel.h"
#include "ui/CBitmapDialog.h"
#include "ui/CPngButton.h"

// The main window as the IM panel sees it, and the windows of other parts that it opens.
class IMPanelFrame {
public:
    virtual ~IMPanelFrame() = default;
    virtual void SetMyInfo(const std::string& text, bool online, const std::string& statusText) = 0;
    virtual void SetMyPortrait(const std::string& portrait) = 0;
    virtual void SetPresenceButtonOnline() = 0;
    virtual void SwitchToImPage() = 0;
    virtual void BringToFront() = 0;
    virtual void NotifyNewMessage(const std::string& title, const std::string& text) = 0;
    virtual void FlashOnce() = 0;
    virtual void ShowSearch() = 0;
    // The profile dialog: true when an editable one ended with OK.
    virtual bool ShowUserInfo(IMContact& contact, bool editable) = 0;
};

// Until the chat window exists: chats are only logged.
class NoChatWindow : public IMChatPort {
public:
    void OpenChat(IMContact& contact) override;
    void AddIncomingMessage(const IMEvent& event, IMContact& contact) override;
    bool IsCurrentContact(const std::string&) const override { return false; }
    void ShowHistory() override {}
    void CloseContact(const std::string&) override {}
    void OnContactPresence(const std::string&) override {}
    void SetReady(bool) override {}
};

class CIMpanel : public CBitmapDialog, private IMPanelHost {
public:
    CIMpanel(IMPanelSession& session, IMChatPort& chat, IMPanelFrame& frame, std::string cachePath);
    ~CIMpanel() override;

    BOOL OnInitDialog() override;
    // Escape and Enter never close the page.
    void OnOK() override {}
    void OnCancel() override {}

    void SetAccount(const std::string& accountId, const std::string& password) {
        model_.SetAccount(accountId, password);
    }
    void StartLogin() { model_.StartLogin(); }
    void OnIMEvent(const IMEvent& event) { model_.OnIMEvent(event); }
    void OnNoticeClicked() { model_.OnNoticeClicked(); }
    void SetOwnPresence(int presence) { model_.SetOwnPresence(presence); }

    IMPanelModel& Model() { return model_; }
    IMTreeModel& Tree() { return tree_; }
    IMContGrpWnd& TreeWindow() { return treeWnd_; }
    QLineEdit& CommandBox() { return commandBox_; }
    // People you may know: the web back end's suggestions, shown 10 s after each connect.
    void SetFriendCandidates(const std::vector<IMContact>& candidates);
    CIMFriendMayBeKnowDlg& Suggestions() { return suggestions_; }

    // The contact menu for a contact at a screen point (what a right click shows).
    void ShowContactMenu(const std::string& imNumber, const QPoint& global);

protected:
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    class Timers : public IMPanelTimers {
    public:
        explicit Timers(CWnd& wnd) : wnd_(wnd) {}
        void SetTimer(int id, int periodMs) override {
            wnd_.SetTimer(static_cast<UINT_PTR>(id), static_cast<UINT>(periodMs));
        }
        void KillTimer(int id) override { wnd_.KillTimer(static_cast<UINT_PTR>(id)); }

    private:
        CWnd& wnd_;
    };

    // IMPanelHost
    void SetMyInfo(const std::string& text, bool online, const std::string& statusText) override;
    void SetMyPortrait(const std::string& portrait) override { frame_.SetMyPortrait(portrait); }
    void SetPresenceButtonOnline() override { frame_.SetPresenceButtonOnline(); }
    void SwitchToImPage() override { frame_.SwitchToImPage(); }
    void BringToFront() override { frame_.BringToFront(); }
    void NotifyNewMessage(const std::string& title, const std::string& text) override {
        frame_.NotifyNewMessage(title, text);
    }
    void AlertMessage() override;
    void ShowSuggestions() override;
    void Redraw() override;
    void Inform(const std::string& text) override;
    bool Ask(const std::string& text) override;
    bool RunRequestDialog(const std::string& imNumber, const std::string& requestText) override;
    std::optional<AcceptValues> RunAcceptDialog(const std::string& imNumber,
                                                const std::vector<std::string>& groups) override;
    std::optional<AddContactValues> RunAddContactDialog(const std::string& imNumber) override;
    std::optional<std::string> RunRemarkDialog(const std::string& current) override;
    bool ShowUserInfo(IMContact& contact, bool editable) override {
        return frame_.ShowUserInfo(contact, editable);
    }

    IMPanelFrame& frame_;
    Timers timers_{*this};
    IMTreeModel tree_;
    IMPanelModel model_;
    IMContGrpWnd treeWnd_{tree_};
    CPngButton addButton_, searchButton_;
    QLineEdit commandBox_;
    CIMFriendMayBeKnowDlg suggestions_;
};
