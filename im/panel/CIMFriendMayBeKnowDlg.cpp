/*
 * A scrolled, owner-drawn list of suggested contacts and the dialog that holds it. The list window
 * paints each row of the IMSuggestionList (portrait, two text lines, a chat and an add button) at
 * the list's own row rectangles, shifted up by scroll_. Mouse positions get scroll_ added before
 * they reach the list's hit tests, so the list model works in content coordinates and keeps the
 * hover state itself. A press on a row's button hands that row's contact id to onChat or onAdd.
 * The dialog only ever hides itself, and SetCandidates appends to the list and repaints.
 */
#include "im/panel/CIMFriendMayBeKnowDlg.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"
#include "ui/SkinDraw.h"

namespace {
// Width kept free at the right edge while the content is taller than the window. For example, a
// 460-wide window gives the rows 444.
constexpr int kScrollThumb = 16;

// TreeRect keeps left and top, with Width and Height derived from them.
QRect ToQRect(const TreeRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}
}  // namespace

CIMContactListWnd::CIMContactListWnd(IMSuggestionList& list) : list_(list) {
    setMouseTracking(true);
    // If the skin resource fails to load, portrait_ stays null and paintEvent draws no portrait.
    LoadImageFromResource(SkinModule(), 3247, portrait_);
}

void CIMContactListWnd::Create(const QRect& rect, CWnd* parent) {
    CreateControl(parent, 1189, rect);
}

int CIMContactListWnd::ListWidth() const {
    return width() - (ScrollBarShown() ? kScrollThumb : 0);
}

void CIMContactListWnd::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    dc.fillRect(rect(), Qt::white);
    dc.setPen(QColor(118, 192, 119));
    dc.drawRect(rect().adjusted(0, 0, -1, -1));
    // The bounds are applied here because wheelEvent moves scroll_ by 10 without limits. For
    // example, content 500 high in a 320-high window clamps to 0..180; content shorter than the
    // window clamps to 0.
    scroll_ = std::clamp(scroll_, 0, std::max(0, list_.ContentHeight() - height()));
    // From here on, rows are drawn in content coordinates, the same ones the list's RowRect
    // returns.
    dc.translate(0, -scroll_);
    const SharedResources* shared = GetSharedResources();
    // Falls back to the widget's own font when there are no shared resources.
    const QFont normal = shared ? shared->NormalFont() : font();
    const QFont bold = shared ? shared->BoldFont() : font();
    const auto flags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine;
    // Draws one line, elided on the right so that it never spills past the width of its rectangle.
    auto text = [&](const TreeRect& r, const std::string& s, const QFont& f, const QColor& c) {
        dc.setFont(f);
        dc.setPen(c);
        const QRect box = ToQRect(r);
        dc.drawText(box, flags,
                    dc.fontMetrics().elidedText(QString::fromStdString(s), Qt::ElideRight, box.width()));
    };
    const int width = ListWidth();
    for (int i = 0; i < static_cast<int>(list_.Rows().size()); ++i) {
        const IMSuggestionRow& row = list_.Rows()[static_cast<std::size_t>(i)];
        // The row rectangle depends on the width passed in, so rows narrow by kScrollThumb when
        // the scroll bar is shown.
        const TreeRect r = list_.RowRect(i, width);
        if (row.hover) {
            dc.setPen(QColor(22, 200, 100));
            dc.setBrush(QColor(225, 250, 254));
            dc.drawRect(ToQRect(r).adjusted(0, 0, -1, -1));
            dc.setBrush(Qt::NoBrush);
        }
        if (!portrait_.isNull()) {
            dc.drawImage(QRect(r.left + 5, r.top + 10, 50, 50), portrait_);
        }
        text({r.left + 65, r.top + 12, r.left + 265, r.top + 32}, IMSuggestionList::Line1(row.contact), bold,
             QColor(0, 136, 231));
        const TreeRect chat = IMSuggestionList::ChatButton(r);
        const TreeRect add = IMSuggestionList::AddButton(r);
        text(chat, "和TA聊聊", normal, QColor(0, 126, 255));
        text(add, "加为好友", normal, QColor(0, 126, 255));
        text({r.left + 65, r.top + 32, r.left + 265, r.top + 52}, IMSuggestionList::Line2(row.contact),
             normal, QColor(113, 113, 113));
        // A hoveredButton of 1 frames the add button; any other non-zero value frames the chat
        // button. The frame is drawn slightly outside the button's text rectangle.
        if (row.hoveredButton != 0) {
            dc.setPen(QColor(22, 200, 100));
            dc.drawRect(ToQRect(row.hoveredButton == 1 ? add : chat).adjusted(-2, -2, 1, 1));
        }
    }
}

std::string CIMContactListWnd::ToolTipAt(const QPoint& client) const {
    // y is moved into content coordinates, in the same way as in mouseMoveEvent and
    // mousePressEvent.
    switch (list_.ButtonAt(client.x(), client.y() + scroll_, ListWidth())) {
        case IMSuggestionList::kAddButton:
            return "加为好友";
        case IMSuggestionList::kChatButton:
            return "临时通话";
        default:
            return {};
    }
}

void CIMContactListWnd::mouseMoveEvent(QMouseEvent* event) {
    // Repaints only when Hover returns true. The tooltip is refreshed on every move.
    if (list_.Hover(event->pos().x(), event->pos().y() + scroll_, ListWidth())) {
        update();
    }
    const std::string tip = ToolTipAt(event->pos());
    if (tip.empty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPosition().toPoint(), QString::fromStdString(tip), this);
    }
}

void CIMContactListWnd::mousePressEvent(QMouseEvent* event) {
    const int x = event->pos().x();
    const int y = event->pos().y() + scroll_;
    // A negative index means the press hit no row, and it is ignored.
    const int index = list_.RowAt(x, y, ListWidth());
    if (index < 0) {
        return;
    }
    // A local copy, so the callback still holds a valid number even if it changes the list's rows.
    const std::string imNumber = list_.Rows()[static_cast<std::size_t>(index)].contact.id;
    switch (list_.ButtonAt(x, y, ListWidth())) {
        case IMSuggestionList::kChatButton:
            if (onChat) {
                onChat(imNumber);
            }
            break;
        case IMSuggestionList::kAddButton:
            if (onAdd) {
                onAdd(imNumber);
            }
            break;
        default:
            break;
    }
}

void CIMContactListWnd::leaveEvent(QEvent*) {
    // A point outside every row clears the hover state when the cursor leaves the window.
    list_.Hover(-1, -1, ListWidth());
    update();
}

void CIMContactListWnd::wheelEvent(QWheelEvent* event) {
    // Each wheel event scrolls 10 px, whatever the size of the delta. The range is enforced at the
    // next paint.
    scroll_ += event->angleDelta().y() > 0 ? -10 : 10;
    update();
}

CIMFriendMayBeKnowDlg::CIMFriendMayBeKnowDlg(QWidget* parent) : CBitmapDialog(271, parent) {
    MarkSessionWindow(*this);
    setWindowTitle(QString::fromUtf8("可能认识的人"));
}

BOOL CIMFriendMayBeKnowDlg::OnInitDialog() {
    CBitmapDialog::OnInitDialog();
    dragAnywhere = TRUE;  // a click anywhere moves the window
    resize(480, 360);
    // Command 1004 reaches OnCommand, which hides the dialog.
    close_.CreateControl(this, 1004, QRect(440, 4, 35, 20));
    close_.SetImages(3006, 3007, 3007, SkinModule());
    close_.SetToolTipText("关闭");
    listWnd_.Create(QRect(10, 30, 460, 320), this);
    return TRUE;
}

BOOL CIMFriendMayBeKnowDlg::OnCommand(WPARAM wParam, LPARAM) {
    // Only the close button is handled; any other command returns FALSE.
    if (LOWORD(wParam) == 1004) {
        hide();
        return TRUE;
    }
    return FALSE;
}

void CIMFriendMayBeKnowDlg::SetCandidates(const std::vector<IMContact>& candidates) {
    // Each call adds to what the list already holds. Whether a repeated contact is merged is
    // decided by AddCandidate.
    for (const IMContact& contact : candidates) {
        list_.AddCandidate(contact);
    }
    listWnd_.update();
}
