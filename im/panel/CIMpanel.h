// The IM page of the main window: the contact tree, the add-friend and search buttons, the hidden
// command box, and the dialogs of the friend commands, over the IM service (its model and tree).
// The page runs the service's timers; the composition of the windows hands the service's
// questions to the page's dialogs. Dialogs are opened only from user actions and the tray notice,
// never from inside the event dispatch; an event drained while a dialog runs only updates the
// lists or queues. UI thread only.
#pragma once

#include <QLineEdit>
#include <memory>
#include <string>

#include "core/im/IMService.h"
#include "im/panel/CIMFriendMayBeKnowDlg.h"
#include "im/panel/IMContGrpWnd.h"
#include "ui/CBitmapDialog.h"
#include "ui/CPngButton.h"

class CIMpanel : public CBitmapDialog {
public:
    explicit CIMpanel(IMService& im);
    ~CIMpanel() override;

    BOOL OnInitDialog() override;
    // Escape and Enter never close the page.
    void OnOK() override {}
    void OnCancel() override {}

    IMPanelModel& Model() { return im_.Model(); }
    IMTreeModel& Tree() { return im_.Tree(); }
    IMContGrpWnd& TreeWindow() { return treeWnd_; }
    QLineEdit& CommandBox() { return commandBox_; }
    // People you may know: the web back end's suggestions, shown 10 s after each connect.
    void SetFriendCandidates(const std::vector<IMContact>& candidates);
    CIMFriendMayBeKnowDlg& Suggestions() { return suggestions_; }

    // The contact menu for a contact at a screen point (what a right click shows).
    void ShowContactMenu(const std::string& imNumber, const QPoint& global);

    // The service's timers run as the page's window timers.
    IMPanelTimers& Timers() { return timers_; }

    // What the page shows of the IM view (IMPanelHost): the tree's online look, its redraw, the
    // suggestions, the modal questions with the caption "IM提示", and the notices with it that
    // block nothing.
    void SetOnline(bool online);
    void Redraw();
    void ShowSuggestions();
    void Inform(const std::string& text);
    bool Ask(const std::string& text);
    void Announce(const std::string& text);
    bool RunRequestDialog(const std::string& imNumber, const std::string& requestText);
    std::optional<AcceptValues> RunAcceptDialog(const std::string& imNumber,
                                                const std::vector<std::string>& groups);
    std::optional<AddContactValues> RunAddContactDialog(const std::string& imNumber);
    std::optional<std::string> RunRemarkDialog(const std::string& current);

protected:
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    class WindowTimers : public IMPanelTimers {
    public:
        explicit WindowTimers(CWnd& wnd) : wnd_(wnd) {}
        void SetTimer(int id, int periodMs) override {
            wnd_.SetTimer(static_cast<UINT_PTR>(id), static_cast<UINT>(periodMs));
        }
        void KillTimer(int id) override { wnd_.KillTimer(static_cast<UINT_PTR>(id)); }

    private:
        CWnd& wnd_;
    };

    IMService& im_;
    WindowTimers timers_{*this};
    IMContGrpWnd treeWnd_{im_.Tree()};
    CPngButton addButton_, searchButton_;
    QLineEdit commandBox_;
    CIMFriendMayBeKnowDlg suggestions_;
};
