// People you may know: the suggestions of the web back end in an owner-drawn list
// (CIMContactListWnd), each row offering a chat and a friend request. The dialog lives for the
// whole run and is only shown and hidden.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "core/im/IMSuggestionList.h"
#include "ui/CBitmapDialog.h"
#include "ui/CPngButton.h"
#include "ui/CWnd.h"

class CIMContactListWnd : public CWndImpl<QWidget> {
public:
    explicit CIMContactListWnd(IMSuggestionList& list);
    void Create(const QRect& rect, CWnd* parent);
    int ScrollPosition() const { return scroll_; }
    bool ScrollBarShown() const { return list_.ContentHeight() > height(); }
    // The tooltip for a client point ("加为好友", "临时通话" or none).
    std::string ToolTipAt(const QPoint& client) const;

    std::function<void(const std::string&imNumber)> onChat, onAdd;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int ListWidth() const;
    IMSuggestionList& list_;
    int scroll_ = 0;
    QImage portrait_;
};

class CIMFriendMayBeKnowDlg : public CBitmapDialog {
public:
    explicit CIMFriendMayBeKnowDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override { hide(); }
    void OnCancel() override { hide(); }

    void SetCandidates(const std::vector<IMContact>& candidates);
    IMSuggestionList& List() { return list_; }
    CIMContactListWnd& ListWindow() { return listWnd_; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    IMSuggestionList list_;
    CPngButton close_;
    CIMContactListWnd listWnd_{list_};
};
