// The phone book window: paints the groups of its ContactGroupModel with the selected row's
// call, SMS and mail hot-spots, selects rows by click or by resting the mouse on them, and moves
// a contact to another group by dragging it (armed after the button has been held 600 ms). The
// groups stay as they are while a row is dragged; at the drop every group folds but the target.
//
//   drag state 0 --press on a row--> 1 --600 ms (armed) and a move with the button down--> 2
//   1 --release or a move with the button up--> 0;  2 --release (drop) or move without button--> 0
//
// UI thread only: it is the phone-book service's view, whose replies reach it through the core's
// mailbox (MergeContactGroups).
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <string>

#include "core/phonebook/PhoneBookService.h"
#include "phonebook/model/ContactGroupModel.h"
#include "ui/CWnd.h"
class QScrollBar;

// What a row's hot-spots do outside the phone book.
struct ContactActions {
    std::function<void(const std::string& phone)> call;
    std::function<void(const std::string& phone)> sendSms;
    std::function<void(const std::string& url)> openUrl;
    // The contact has no address and the user wants to add one: the panel's modify command.
    std::function<void()> modifySelected;
};

class CContGrpWnd : public CWndImpl<QWidget>, public PhoneBookView {
public:
    static constexpr int kControlId = 1046;
    static constexpr int kHoverTimer = 1;
    static constexpr int kDragTimer = 2;
    static constexpr int kDragArmMs = 600;
    static constexpr int kHoverSelectMs = 1000;

    CContGrpWnd(ContactRequests& requests, ContactActions actions);
    ~CContGrpWnd() override;

    bool Create(CWnd* parent, const QRect& rect);
    ContactGroupModel& Model() { return model_; }
    void MergeContactGroups(const std::vector<ContactGroupRecord>& groups) override;
    // A drag under way ends: the row it moved may be gone.
    void ReplaceContactGroups(const std::vector<ContactGroupRecord>& groups) override;
    // A box over the window: which change, and whether it was not saved or its result is unknown.
    void ShowChangeFailed(const PhoneBookChange& change, WebResult result) override;
    // Handed to onChangesWaiting (the page's line under the list says it).
    void ShowChangesWaiting(bool waiting) override;
    std::function<void(bool waiting)> onChangesWaiting;
    void RemoveSelectedContact();
    // The parent's pixels under the window, drawn behind the groups.
    void CaptureParentBackground(const QPixmap& parentPicture);

    // What a row's hot-spot does (1 call, 2 SMS, 3 mail), for the selected row.
    void ActOnHotSpot(const ContactItem& row, int hotSpot);

    int DragState() const { return dragState_; }
    bool DragArmed() const { return dragArmed_; }
    static constexpr int kCursorOverGroup = 228;
    static constexpr int kCursorElsewhere = 229;
    // The drop cursor shown while dragging: kCursorOverGroup, kCursorElsewhere, or 0.
    int DragCursor() const { return dragCursor_; }
    int ScrollPosition() const { return scroll_; }
    const std::string& ToolTipText() const { return toolTip_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void OnTimer(UINT_PTR id) override;

private:
    void OnLButtonDown(const QPoint& client);
    void OnRButtonDown(const QPoint& client);
    void OnLButtonUp(const QPoint& client);
    void OnMouseMove(const QPoint& client, bool leftDown);
    void RowMouseMove(ContactItem& row, const QPoint& content);
    void AbandonDrag();
    void EndDragCursor();
    void ShowDragCursor(int cursorId);
    void UpdateScrollBar(int total);
    int ContentWidth() const;
    QPoint ToContent(const QPoint& client) const { return client + QPoint(0, scroll_); }
    void ShowToolTip(const std::string& text, const QPoint& client);
    void DrawRow(QPainter& dc, ContactItem& row, const QRect& rect);

    ContactGroupModel model_;
    ContactRequests& requests_;
    ContactActions actions_;
    QScrollBar* scrollBar_ = nullptr;
    int scroll_ = 0;
    bool dragArmed_ = false;
    int dragState_ = 0;
    int dragCursor_ = 0;  // the drop cursor shown while dragging (228 or 229), 0 for none
    QPixmap dragImage_;
    QPixmap background_;
    qint64 backgroundSource_ = 0;  // cache key of the parent picture background_ was cut from
    QRect backgroundPlace_;        // and where the window was then
    std::string toolTip_;
    QPoint lastMouse_;
    QImage rowIcon_, expandedIcon_, collapsedIcon_;
    QImage hotSpotImages_[3];
};
