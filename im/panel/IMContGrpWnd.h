// The contact tree's window: paints the tree model (group headers with captions, rows with
// portraits, names and signatures, grey portraits for the offline, the blink and wiggle of
// unread marks), selects the row the pointer rests on, shows plain-text tooltips, opens a chat on
// a double click, asks the panel for the context menu, and lets a row be dragged onto a group
// header (the drop only expands that group).
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

#include "core/im/IMTreeModel.h"
#include "ui/CWnd.h"

class IMContGrpWnd : public CWndImpl<QWidget> {
public:
    static constexpr UINT_PTR kRepaintTimer = 100;
    static constexpr UINT_PTR kHoverTimer = 1;
    static constexpr UINT_PTR kDragTimer = 2;

    explicit IMContGrpWnd(IMTreeModel& model);

    void Create(const QRect& rect, CWnd* parent);
    // Whether the user is online: offline, every portrait is grey.
    void SetOnline(bool online) { online_ = online; }
    void SetScrollPosition(int y) { scroll_ = y; }
    int ScrollPosition() const { return scroll_; }
    IMContactRow* ContactAtScreenPoint(const QPoint& global);

    std::function<void(IMContact&)> onOpenChat;
    std::function<void(IMContact&, const QPoint& global)> onContextMenu;

    // The tooltip text for a client point (empty: none), as shown.
    std::string ToolTipAt(const QPoint& client);

protected:
    void OnTimer(UINT_PTR id) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QImage& Portrait(int id);
    bool HasUnreadMarks() const;
    // Starts the repaint timer while an unread mark can be seen, stops it otherwise.
    void UpdateBlinkTimer();
    // Whether the unread marks blink now; stopped, they are drawn at rest (caption shown,
    // portrait in place).
    bool Blinking() const;
    QPoint Content(const QPoint& client) const { return client + QPoint(0, scroll_); }

    IMTreeModel& model_;
    std::map<int, QImage> portraits_;
    QImage expandedImage_, collapsedImage_;
    bool online_ = false;
    int scroll_ = 0;
    int contentHeight_ = 0;
    int dragState_ = 0;  // 0 none, 1 button held on a row, 2 dragging
    bool dragArmed_ = false;
    QPoint hoverPoint_;
    QPointer<QWidget> watchedWindow_;  // the top-level window whose state changes are watched
};
