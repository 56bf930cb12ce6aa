/*
 * Draws the contact tree model and turns mouse, wheel and timer events into calls on it. Each
 * paint lays the model out at the current width, clamps the scroll offset to the content height,
 * draws groups and rows, and then decides whether the 200 ms repaint timer that drives the blink
 * and wiggle of unread marks must run. Pointer positions pass through Content, which adds the
 * scroll offset, so the model sees content coordinates. A left press on a row starts a drag that
 * moves dragState_ from 0 to 1 and, once the 600 ms drag timer has fired and the pointer moves, to
 * 2. A 100 ms hover timer selects the row the pointer rests on.
 */
#include "im/panel/IMContGrpWnd.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QToolTip>
#include <QWheelEvent>

#include "ui/ColorRef.h"
#include "ui/SeenOnScreen.h"
#include "ui/SharedResources.h"
#include "ui/SkinDraw.h"

namespace {
// The inclusive range of portrait resource ids preloaded into portraits_; an id that fails to load
// is absent, and Portrait then returns a null image.
constexpr int kFirstPortrait = 3226;
constexpr int kLastPortrait = 3270;

// Text from the server or another user is shown as it is, never as markup.
QString PlainToolTip(const std::string& text) {
    // white-space:pre keeps the text's own spaces and line breaks, and toHtmlEscaped turns
    // characters such as < and & into entities, so the rich-text tooltip shows them literally.
    return "<p style='white-space:pre'>" + QString::fromStdString(text).toHtmlEscaped() + "</p>";
}
}  // namespace

IMContGrpWnd::IMContGrpWnd(IMTreeModel& model) : model_(model) {
    // Tracking makes mouseMoveEvent arrive without a button held, which hover selection and
    // tooltips depend on.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);  // paints every pixel: the panel need not paint beneath
    // A marker that fails to load stays null, and paintEvent then skips it.
    LoadImageFromResource(SkinModule(), 3170, expandedImage_);
    LoadImageFromResource(SkinModule(), 3171, collapsedImage_);
    for (int id = kFirstPortrait; id <= kLastPortrait; ++id) {
        QImage image;
        // Only loaded images are stored, so the hasImage lambda in paintEvent reports exactly
        // which ids can be drawn.
        if (LoadImageFromResource(SkinModule(), id, image)) {
            portraits_[id] = image;
        }
    }
}

void IMContGrpWnd::Create(const QRect& rect, CWnd* parent) {
    CreateControl(parent, 1046, rect);
}

bool IMContGrpWnd::HasUnreadMarks() const {
    // Rows of collapsed groups count too: an unread row keeps the timer running even while its
    // group is folded.
    for (const auto& group : model_.Groups()) {
        if (group->unread) {
            return true;
        }
        for (const auto& row : group->rows) {
            if (row->unread) {
                return true;
            }
        }
    }
    return false;
}

void IMContGrpWnd::UpdateBlinkTimer() {
    // The repaint timer drives the blink and the wiggle only: it runs while a mark is to be seen.
    if (HasUnreadMarks() && IsSeenOnScreen(*this)) {
        // This runs on every paint, so a timer already running is left alone.
        if (!HasTimer(kRepaintTimer)) {
            SetTimer(kRepaintTimer, 200);
        }
    } else if (HasTimer(kRepaintTimer)) {
        // Stopped, the marks rest with the caption shown: the frame left on the screen (or
        // shown again from the backing store) never hides a group's caption.
        KillTimer(kRepaintTimer);
        update();
    }
}

bool IMContGrpWnd::Blinking() const {
    // The timer's existence is the blink state: once it is killed, paintEvent draws every mark at
    // rest.
    return HasTimer(kRepaintTimer);
}

void IMContGrpWnd::showEvent(QShowEvent* event) {
    CWndImpl<QWidget>::showEvent(event);
    // Restored from minimised, the window may be shown again from its backing store without a
    // repaint: its state changes restart the blink.
    QWidget* top = window();
    // A widget that is itself the top-level window is not filtered. The filter moves only when the
    // top-level window changes, and the old one is released first so that no window stays watched
    // by a stale filter.
    if (top != this && top != watchedWindow_) {
        if (watchedWindow_) {
            watchedWindow_->removeEventFilter(this);
        }
        top->installEventFilter(this);
        watchedWindow_ = top;
    }
}

bool IMContGrpWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) {
        UpdateBlinkTimer();
        update();
    }
    // The base result is returned so that the watched window still handles its own state change.
    return CWndImpl<QWidget>::eventFilter(watched, event);
}

const QImage& IMContGrpWnd::Portrait(int id) {
    // The function-local static gives a reference that outlives the call for ids that are not in
    // the map.
    static const QImage none;
    auto it = portraits_.find(id);
    return it == portraits_.end() ? none : it->second;
}

void IMContGrpWnd::OnTimer(UINT_PTR id) {
    switch (id) {
        case kRepaintTimer:
            // This may kill the timer, for example when the last mark was cleared or the window is
            // no longer seen. Blinking then turns false, and no tick is taken.
            UpdateBlinkTimer();
            if (Blinking()) {
                // The blink and the wiggle advance with this timer only: other repaints (each
                // relogin's, each presence's, the pointer's) leave them where they are.
                model_.Tick();
                update();
            }
            break;
        case kHoverTimer:
            // The hover timer is one-shot: it is killed on its first firing.
            KillTimer(kHoverTimer);
            // The row is selected only if the last pointer point still maps to the same hovered
            // row, so a pointer that has moved on selects nothing.
            if (model_.HoveredRow() &&
                model_.RowAt(hoverPoint_.x(), hoverPoint_.y()) == model_.HoveredRow()) {
                model_.SelectHovered();
                update();
            }
            break;
        case kDragTimer:
            KillTimer(kDragTimer);
            // After 600 ms of holding, the next move with the button down turns into a drag.
            dragArmed_ = true;
            break;
        default:
            break;
    }
}

void IMContGrpWnd::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    // The 1-pixel inset frame: it is the border's rectangle and also the clip for the content.
    const QRect area = rect().adjusted(1, 1, -1, -1);
    dc.fillRect(rect(), Qt::white);
    dc.setPen(QColor(118, 192, 119));
    dc.drawRect(area.adjusted(0, 0, -1, -1));
    // Layout positions every group and row at this width and returns the content height that the
    // scroll range uses.
    contentHeight_ = model_.Layout(width() - 1);
    // This leaves 10 pixels of slack below the content. For example, content 400 and height 300
    // give maxScroll 110, while content 250 gives 0.
    const int maxScroll = std::max(0, contentHeight_ + 10 - height());
    // Clamping here also corrects wheel steps and SetScrollPosition values that went past either
    // end.
    scroll_ = std::clamp(scroll_, 0, maxScroll);
    const bool blinking = Blinking();
    dc.setClipRect(area);
    // With the painter shifted by the scroll offset, model rectangles are drawn in content
    // coordinates as they are.
    dc.translate(0, -scroll_);
    const QFont font = GetSharedResources() ? GetSharedResources()->NormalFont() : this->font();
    dc.setFont(font);
    // This lets the model choose a portrait id only among images that actually loaded.
    auto hasImage = [this](int id) { return portraits_.count(id) != 0; };
    for (const auto& group : model_.Groups()) {
        const TreeRect& g = group->rect;
        const QImage& expand = group->expanded ? expandedImage_ : collapsedImage_;
        if (!expand.isNull()) {
            dc.drawImage(g.left + 5, g.top + 2, expand);
        }
        // The caption is hidden only for an unread group in its off blink phase while the timer
        // runs; with the timer stopped, every caption is drawn.
        if (!group->unread || group->blinkPhase || !blinking) {
            dc.setPen(Qt::black);
            const QRect caption(28, g.top, g.right - 28, 22);
            dc.drawText(caption, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                        dc.fontMetrics().elidedText(QString::fromStdString(group->Caption()), Qt::ElideRight,
                                                    caption.width()));
        }
        if (!group->expanded) {
            // A collapsed group draws only its header.
            continue;
        }
        for (const auto& row : group->rows) {
            const TreeRect& r = row->rect;
            const IMContact& contact = *row->contact;
            QRect portrait(r.left + 2, r.top + 2, 20, 20);
            if (row->unread && blinking) {
                // Phases 0 and 2 keep the portrait at rest, phase 1 shifts it 1 left and 1 down,
                // and phase 3 shifts it 1 right and 1 down. For example, wigglePhase 5 gives 5 % 4
                // = 1, so the offset is (-1, 1).
                static const QPoint offsets[4] = {{0, 0}, {-1, 1}, {0, 0}, {1, 1}};
                portrait.translate(offsets[row->wigglePhase % 4]);
            }
            const QImage& image = Portrait(IMTreeModel::PortraitImage(contact, hasImage));
            if (!image.isNull()) {
                // Colour is used only while the user is online and the contact's presence is not
                // 5; otherwise the portrait is drawn grey.
                if (online_ && contact.presence != 5) {
                    dc.drawImage(portrait, image);
                } else {
                    DrawImageGrey(portrait, image, dc);
                }
            }
            // The text area starts 23 pixels into the row, past the 20-pixel portrait placed at
            // +2.
            const QRect text(r.left + 23, r.top, r.right - r.left - 23, r.bottom - r.top);
            // A selected row gets a filled box, and a row that is only hovered gets a slightly
            // smaller grey outline.
            if (row->selected) {
                dc.setPen(QColor(22, 200, 100));
                dc.setBrush(QColor(225, 250, 254));
                dc.drawRect(text.adjusted(0, 0, -1, -1));
                dc.setBrush(Qt::NoBrush);
            } else if (row->hover) {
                dc.setPen(QColor(200, 200, 200));
                dc.drawRect(text.adjusted(-1, 1, -1, -2));
            }
            dc.setPen(QColor(0x9E, 0x9F, 0x93));
            // The name and the signature each get a third of the row width. For example, a
            // 300-pixel row gives two 100-pixel boxes, the signature starting 4 pixels after the
            // name box.
            const int third = (r.right - r.left) / 3;
            const QRect name(text.left() + 3, r.top, third, r.bottom - r.top);
            const auto flags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine;
            dc.drawText(name, flags,
                        dc.fontMetrics().elidedText(QString::fromStdString(IMTreeModel::DisplayName(contact)),
                                                    Qt::ElideRight, name.width()));
            if (!contact.statusText.empty()) {
                const QRect sig(name.right() + 4, r.top, third, r.bottom - r.top);
                // The opening bracket is elided together with the text, and the closing one is
                // drawn in its own 10-pixel box, so it survives elision.
                dc.drawText(sig, flags,
                            dc.fontMetrics().elidedText("[" + QString::fromStdString(contact.statusText),
                                                        Qt::ElideRight, sig.width()));
                dc.drawText(QRect(sig.right() + 1, r.top, 10, r.bottom - r.top), flags, "]");
            }
        }
    }
    // Every change of a mark is followed by a repaint: here the blink starts or ends.
    UpdateBlinkTimer();
}

IMContactRow* IMContGrpWnd::ContactAtScreenPoint(const QPoint& global) {
    // Global to client, then client to content, matching the other handlers.
    const QPoint p = Content(mapFromGlobal(global));
    return model_.RowAt(p.x(), p.y());
}

void IMContGrpWnd::mousePressEvent(QMouseEvent* event) {
    setFocus();
    const QPoint p = Content(event->pos());
    const bool left = event->button() == Qt::LeftButton;
    // Press hit-tests and updates the model's selection, then returns the row under the point, or
    // null.
    IMContactRow* row = model_.Press(p.x(), p.y(), left);
    // Only a left press on a row starts drag tracking, and it stays unarmed until the drag timer
    // fires.
    if (left && row) {
        SetTimer(kDragTimer, 600);
        dragState_ = 1;
        dragArmed_ = false;
    }
    update();
}

void IMContGrpWnd::mouseReleaseEvent(QMouseEvent* event) {
    // A drop happens only after a real drag (state 2). Every release then resets the drag state,
    // timer and cursor, whatever the state was.
    if (dragState_ == 2 && dragArmed_) {
        const QPoint p = Content(event->pos());
        model_.Drop(p.x(), p.y());
    }
    dragState_ = 0;
    dragArmed_ = false;
    KillTimer(kDragTimer);
    unsetCursor();
    update();
}

void IMContGrpWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = Content(event->pos());
    // The press is passed as not left, so a double click selects without starting a drag.
    IMContactRow* row = model_.Press(p.x(), p.y(), false);
    // Without a chat callback, the unread marks are left as they are.
    if (row && onOpenChat) {
        IMContact& contact = *row->contact;
        model_.ClearContactUnread(contact.id);
        model_.ClearGroupUnread(contact.group);
        onOpenChat(contact);
    }
    update();
}

void IMContGrpWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = Content(event->pos());
    if (dragState_ != 0) {
        // The button was released where no release event reached this window, so the drag is
        // abandoned.
        if (!(event->buttons() & Qt::LeftButton)) {
            dragState_ = 0;
            dragArmed_ = false;
            KillTimer(kDragTimer);
        } else if (dragArmed_) {
            dragState_ = 2;
            model_.CollapseAll();
            IMContactGroup* group = model_.GroupAt(p.x(), p.y());
            const bool overHeader = group && p.y() < group->rect.top + IMTreeModel::kHeaderHeight;
            setCursor(overHeader ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
            update();
            // While dragging, hover, hover selection and tooltips are skipped.
            return;
        }
    }
    hoverPoint_ = p;
    // The hover timer restarts only when Hover returns true and a row is hovered.
    if (model_.Hover(p.x(), p.y()) && model_.HoveredRow()) {
        SetTimer(kHoverTimer, 100);
    }
    const std::string tip = ToolTipAt(event->pos());
    if (tip.empty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPosition().toPoint(), PlainToolTip(tip), this);
    }
    update();
}

std::string IMContGrpWnd::ToolTipAt(const QPoint& client) {
    const QPoint p = Content(client);
    IMContactRow* row = model_.RowAt(p.x(), p.y());
    // Only the selected row has a tooltip: the portrait's for the first 23 pixels and the
    // signature's for the rest.
    if (!row || !row->selected) {
        return {};
    }
    if (p.x() < row->rect.left + 23) {
        return IMTreeModel::PortraitToolTip(*row->contact);
    }
    return IMTreeModel::SignatureToolTip(*row->contact);
}

void IMContGrpWnd::leaveEvent(QEvent*) {
    // (-1, -1) lies above and left of all content.
    model_.Hover(-1, -1);
    update();
}

void IMContGrpWnd::wheelEvent(QWheelEvent* event) {
    // Every wheel event scrolls a fixed 10 pixels whatever its delta; the next paint clamps the
    // result.
    scroll_ += event->angleDelta().y() > 0 ? -10 : 10;
    update();
}

void IMContGrpWnd::contextMenuEvent(QContextMenuEvent* event) {
    // Null when the point is on no row, in which case no menu is asked for.
    IMContactRow* row = ContactAtScreenPoint(event->globalPos());
    if (!row || !onContextMenu) {
        return;
    }
    const QPoint p = Content(event->pos());
    // This selects the row and marks it hovered before the callback, so the menu's row is drawn as
    // the current one.
    model_.Press(p.x(), p.y(), false);
    model_.Hover(p.x(), p.y());
    onContextMenu(*row->contact, event->globalPos());
}
