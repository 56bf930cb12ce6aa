// The phone book window's painting and mouse handling.
#include "phonebook/CContGrpWnd.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QUrl>
#include <algorithm>

#include "app/MessageBoxService.h"
#include "core/phonebook/ContactRequests.h"
#include "phonebook/model/MailAddress.h"
#include "ui/ResourceModule.h"
#include "ui/SharedResources.h"
#include "ui/UiThread.h"

namespace {

// Pixels moved by one wheel notch and by the scroll bar's arrows.
constexpr int kLineStep = 10;
// Hot spots are 16-pixel squares placed 22 pixels apart, leaving a 6-pixel gap; the three span 16
// + 2 × 22 = 60 pixels.
constexpr int kHotSpotSize = 16;
constexpr int kHotSpotStep = 22;
// Entry i is the tip for hot spot i + 1, in the order ActOnHotSpot acts on them: call, message,
// mail.
constexpr const char* kToolTipFormats[3] = {"点击和:%1 通话", "点击给:%1 发短信", "点击给:%1 发邮件"};

QColor Rgb(int r, int g, int b) {
    return QColor(r, g, b);
}

// White pixels of the row icon become transparent, as the icon is drawn with a white key.
QImage WhiteKeyed(QImage image) {
    // A missing image is passed through, so callers test isNull and draw a fallback.
    if (image.isNull()) {
        return image;
    }
    // ARGB32 stores each pixel as one QRgb, so a scan line can be read as an array of them.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The mask ignores alpha, so only pure white matches; zero makes the pixel fully
            // transparent.
            if ((line[x] & 0xFFFFFF) == 0xFFFFFF) {
                line[x] = 0;
            }
        }
    }
    return image;
}

}  // namespace

CContGrpWnd::CContGrpWnd(ContactRequests& requests, ContactActions actions)
    : requests_(requests), actions_(std::move(actions)) {
    setObjectName("GrpCtl");
    setMouseTracking(true);
    // The window paints every pixel itself (the parent's picture under it, then the groups), so
    // its repaints never make the parent paint beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // The bar stays hidden until UpdateScrollBar finds the content taller than the window; moving
    // it sets scroll_, the offset every paint and hit test subtracts.
    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->hide();
    QObject::connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) {
        scroll_ = value;
        update();
    });
    rowIcon_ = WhiteKeyed(ProgramModule().LoadBitmap(160));
    const ResourceModule& skin = SkinModule();
    expandedIcon_ = skin.LoadPng(3170);
    collapsedIcon_ = skin.LoadPng(3171);
    hotSpotImages_[0] = skin.LoadPng(3054);
    hotSpotImages_[1] = skin.LoadPng(3053);
    hotSpotImages_[2] = skin.LoadPng(3052);
}

CContGrpWnd::~CContGrpWnd() {
    EndDragCursor();
}

// Success is judged by whether the control ended up as a child of the given parent.
bool CContGrpWnd::Create(CWnd* parent, const QRect& rect) {
    CreateControl(parent, kControlId, rect);
    return GetParent() == parent;
}

void CContGrpWnd::MergeContactGroups(const std::vector<ContactGroupRecord>& groups) {
    CheckUiThread("CContGrpWnd::MergeContactGroups");
    model_.MergeContactGroups(groups);
    update();
}

void CContGrpWnd::ReplaceContactGroups(const std::vector<ContactGroupRecord>& groups) {
    CheckUiThread("CContGrpWnd::ReplaceContactGroups");
    // A drag under way is dropped first, since its held row and picture belong to the groups
    // before the replacement.
    if (dragState_ != 0) {
        dragImage_ = QPixmap();
        AbandonDrag();
    }
    model_.ReplaceContactGroups(groups);
    update();
}

void CContGrpWnd::ShowChangeFailed(const PhoneBookChange& change, WebResult result) {
    CheckUiThread("CContGrpWnd::ShowChangeFailed");
    // An unknown outcome gets a warning icon, while any other failed result gets an error icon.
    ShowMessageBox(ChangeFailureText(change, result), kPhoneBookCaption,
                   MB_OK | (result == WebResult::kUnknown ? MB_ICONWARNING : MB_ICONERROR));
}

void CContGrpWnd::ShowChangesWaiting(bool waiting) {
    CheckUiThread("CContGrpWnd::ShowChangesWaiting");
    // With no handler set the waiting state is not shown anywhere.
    if (onChangesWaiting) {
        onChangesWaiting(waiting);
    }
}

void CContGrpWnd::RemoveSelectedContact() {
    model_.RemoveSelectedContact();
    update();
}

void CContGrpWnd::CaptureParentBackground(const QPixmap& parentPicture) {
    // The parent hands its picture at each of its paints; only another picture or another place
    // changes what lies under the window. (Repainting for nothing would have the parent hand it
    // again: a repaint loop.)
    if (parentPicture.cacheKey() == backgroundSource_ && geometry() == backgroundPlace_) {
        return;
    }
    backgroundSource_ = parentPicture.cacheKey();
    backgroundPlace_ = geometry();
    // The geometry is in the parent's coordinates, so the copy is exactly the part of the parent's
    // picture beneath this window.
    background_ = parentPicture.copy(geometry());
    update();
}

int CContGrpWnd::ContentWidth() const {
    return width() - (scrollBar_->isVisible() ? scrollBar_->width() : 0);
}

void CContGrpWnd::UpdateScrollBar(int total) {
    // For example, a window 200 pixels high with 350 pixels of groups needs the bar; its range is
    // 350 + 10 - 200 = 160, so the last row ends 10 pixels above the bottom edge at full scroll.
    const bool needed = height() < total;
    if (needed) {
        // The bar is inset one pixel from the right, top and bottom so the green border painted
        // around the window stays visible.
        scrollBar_->setGeometry(width() - scrollBar_->sizeHint().width() - 1, 1,
                                scrollBar_->sizeHint().width(), height() - 2);
        scrollBar_->setPageStep(height());
        scrollBar_->setSingleStep(kLineStep);
        scrollBar_->setRange(0, std::max(0, total + 10 - height()));
    } else {
        scrollBar_->setRange(0, 0);
    }
    // Showing or hiding the bar changes ContentWidth, so a repaint follows; because this runs at
    // the end of each paint and only acts on a change, the second paint settles.
    if (needed != scrollBar_->isVisible()) {
        scrollBar_->setVisible(needed);
        update();
    }
}

void CContGrpWnd::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    // A missing or smaller background picture leaves part of the window unpainted, so white fills
    // it first, as the window is opaque to its parent.
    if (background_.width() < width() || background_.height() < height()) {
        dc.fillRect(rect(), Qt::white);
    }
    if (!background_.isNull()) {
        dc.drawPixmap(0, 0, background_);
    }
    // The border is drawn before the translation, so it stays put while the content scrolls.
    dc.setPen(Rgb(118, 192, 119));
    dc.drawRect(0, 0, width() - 1, height() - 1);

    // Layout returns the total height of all groups, used at the end of the paint to size the
    // scroll bar.
    const int total = model_.Layout();
    const int right = ContentWidth() - 1;
    // From here on, drawing uses content coordinates; the group and row tops come from Layout
    // unscrolled.
    dc.translate(0, -scroll_);
    if (SharedResources* shared = GetSharedResources()) {
        dc.setFont(shared->NormalFont());
    }
    for (const auto& group : model_.Groups()) {
        const int top = group->top;
        const QImage& icon = group->expanded ? expandedIcon_ : collapsedIcon_;
        if (!icon.isNull()) {
            dc.drawImage(6, top + 2, icon);
        } else {
            dc.setPen(Qt::black);
            dc.drawText(QRect(6, top, 16, ContactGroupItem::kHeaderHeight), Qt::AlignCenter,
                        group->expanded ? "-" : "+");
        }
        dc.setPen(Qt::black);
        // A header reads as the group's name followed by its contact count in brackets, elided to
        // the width left of the scroll bar.
        const QString header =
            QString("%1 [%2]").arg(QString::fromStdString(group->name)).arg(group->contacts.size());
        const QRect textRect(28, top, right - 28, ContactGroupItem::kHeaderHeight);
        dc.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                    dc.fontMetrics().elidedText(header, Qt::ElideRight, textRect.width()));
        if (!group->expanded) {
            continue;
        }
        int index = 0;
        for (const auto& row : group->contacts) {
            const int rowTop = group->RowTop(index++);
            // Rows start at x 19, past the 1-pixel border and the 18-pixel indent, and end one
            // pixel short of the content's right edge.
            DrawRow(
                dc, *row,
                QRect(QPoint(1 + 18, rowTop), QPoint(right - 1, rowTop + ContactGroupItem::kRowHeight - 1)));
        }
    }
    UpdateScrollBar(total);
}

void CContGrpWnd::DrawRow(QPainter& dc, ContactItem& row, const QRect& rect) {
    // Without an icon the text still starts 16 pixels in, so rows line up whether or not the
    // bitmap loaded.
    const int iconWidth = rowIcon_.isNull() ? 16 : rowIcon_.width();
    if (!rowIcon_.isNull()) {
        dc.drawImage(rect.left(), rect.top() + (rect.height() - rowIcon_.height()) / 2, rowIcon_);
    }
    // The selection and hover frames cover the row minus its icon.
    const QRect area(QPoint(rect.left() + iconWidth, rect.top()), rect.bottomRight());
    if (row.selected) {
        dc.setPen(Rgb(22, 200, 100));
        dc.setBrush(Rgb(225, 250, 254));
        dc.drawRect(area.adjusted(0, 0, -1, -1));
        dc.setBrush(Qt::NoBrush);
    } else if (row.hovered) {
        dc.setPen(Rgb(200, 200, 200));
        dc.drawRect(area.adjusted(0, 0, -1, -1));
    }
    // The name stops 60 pixels short of the right edge, the width the three hot spots take.
    const QRect text(QPoint(rect.left() + iconWidth + 5, rect.top()),
                     QPoint(rect.right() - 60, rect.bottom()));
    dc.setPen(Qt::black);
    dc.drawText(
        text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
        dc.fontMetrics().elidedText(QString::fromStdString(row.record.name), Qt::ElideRight, text.width()));
    if (!row.selected) {
        return;
    }
    // Only the selected row gets hot spots; their rectangles are stored here in content
    // coordinates, so clicks and tooltips test against what was last painted. With text.right() at
    // R - 60, the spots run from R - 66 to R - 6.
    const int y = rect.top() + (rect.height() - kHotSpotSize) / 2;
    for (int i = 0; i < 3; ++i) {
        const int x = text.right() - 6 + kHotSpotStep * i;
        row.hotSpots[i] = {x, y, x + kHotSpotSize, y + kHotSpotSize};
        // The hot spot under the pointer is drawn one pixel down and right, as if pressed.
        const int shift = row.hotSpot == i + 1 ? 1 : 0;
        const QRect spot(x + shift, y + shift, kHotSpotSize, kHotSpotSize);
        if (!hotSpotImages_[i].isNull()) {
            dc.drawImage(spot, hotSpotImages_[i]);
        } else {
            dc.setPen(Rgb(22, 200, 100));
            dc.drawRect(spot.adjusted(0, 0, -1, -1));
        }
    }
}

void CContGrpWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        OnLButtonDown(event->position().toPoint());
    } else if (event->button() == Qt::RightButton) {
        OnRButtonDown(event->position().toPoint());
    }
}

void CContGrpWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt delivers the second press of a double click as a press already.
    event->accept();
}

void CContGrpWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        OnLButtonUp(event->position().toPoint());
    }
}

void CContGrpWnd::mouseMoveEvent(QMouseEvent* event) {
    // Movement always goes through OnMouseMove, which also needs to know if the left button is
    // still down to end a drag whose release was missed.
    OnMouseMove(event->position().toPoint(), event->buttons() & Qt::LeftButton);
}

void CContGrpWnd::OnLButtonDown(const QPoint& client) {
    setFocus();
    const QPoint content = ToContent(client);
    // Layout runs before any hit test so group and row positions match the current contents.
    model_.Layout();
    ContactGroupItem* g = model_.GroupAtY(content.y());
    if (!g) {
        return;
    }
    // HitTest makes the row under the press its group's selected row; the hot spots tested next
    // are the ones stored when that row was last painted selected.
    g->HitTest(content.y());
    if (ContactItem* row = g->selected) {
        for (int i = 0; i < 3; ++i) {
            if (row->hotSpots[i].Contains(content.x(), content.y())) {
                model_.SelectGroup(g);
                // A hot-spot press acts and still falls through, so the group stays selected and
                // the row can be held for a drag.
                ActOnHotSpot(*row, i + 1);
                break;
            }
        }
    }
    model_.SelectGroup(g);
    update();
    model_.Layout();
    // The layout is rebuilt after the selection so the held row is found where it now lies; a
    // press on a header holds no row.
    model_.pressed = g->ContactAtY(content.y());
    if (model_.pressed) {
        // The drag arms only after kDragArmMs; until then dragState_ 1 means a row is held but
        // moves do not drag it.
        SetTimer(kDragTimer, kDragArmMs);
        dragState_ = 1;
        const int index = static_cast<int>(std::distance(
            g->contacts.begin(), std::find_if(g->contacts.begin(), g->contacts.end(),
                                              [&](const auto& r) { return r.get() == model_.pressed; })));
        // The picture is taken in window coordinates, hence the scroll offset subtracted from the
        // row's top; it becomes part of the drag cursor.
        dragImage_ =
            grab(QRect(19, g->RowTop(index) - scroll_, ContentWidth() - 20, ContactGroupItem::kRowHeight));
    } else {
        dragState_ = 0;
    }
}

// The context menu that follows a right press acts on what is under the pointer: a row becomes
// the selected row of its group (no hot-spot acts, nothing folds or starts a drag); a header makes
// its group current with no row; below the groups nothing stays selected.
void CContGrpWnd::OnRButtonDown(const QPoint& client) {
    if (dragState_ != 0) {
        return;  // the row held for a drag stays the one that moves
    }
    setFocus();
    const QPoint content = ToContent(client);
    model_.Layout();
    ContactGroupItem* g = model_.GroupAtY(content.y());
    if (!g) {
        if (model_.current) {
            model_.current->ClearSelection();
        }
        update();
        return;
    }
    if (g->ContactAtY(content.y())) {
        g->HitTest(content.y());
    } else {
        g->ClearSelection();
    }
    model_.SelectGroup(g);
    update();
}

void CContGrpWnd::ActOnHotSpot(const ContactItem& row, int hotSpot) {
    const ContactRecord& record = row.record;
    switch (hotSpot) {
        case 1:
            if (actions_.call) {
                actions_.call(record.phone);
            }
            return;
        case 2:
            if (actions_.sendSms) {
                actions_.sendSms(record.phone);
            }
            return;
        case 3:
            if (record.email.empty()) {
                if (ShowMessageBox("该联系人尚无邮箱地址，是否添加邮箱地址？", "quillo提示",
                                   MB_YESNO | MB_ICONINFORMATION) == IDYES &&
                    actions_.modifySelected) {
                    actions_.modifySelected();
                }
                return;
            }
            if (!IsPlainMailAddress(record.email)) {
                return;
            }
            if (actions_.openUrl) {
                QUrl url;
                url.setScheme("mailto");
                url.setPath(QString::fromStdString(record.email));
                actions_.openUrl(url.toString(QUrl::FullyEncoded).toStdString());
            }
            return;
        default:
            return;
    }
}

// Any drag stage returns to idle here: no held row, no arming timer and the normal cursor.
void CContGrpWnd::AbandonDrag() {
    dragState_ = 0;
    KillTimer(kDragTimer);
    dragArmed_ = false;
    EndDragCursor();
}

void CContGrpWnd::EndDragCursor() {
    // A nonzero dragCursor_ means one override cursor was pushed; Qt keeps override cursors on a
    // stack, so exactly one restore matches it.
    if (dragCursor_ != 0) {
        QApplication::restoreOverrideCursor();
        dragCursor_ = 0;
    }
}

// The row's picture follows the pointer (hot spot 50, 15) with the drop cursor drawn at the hot
// spot, so the user sees both what is dragged and whether letting go here moves it.
void CContGrpWnd::ShowDragCursor(int cursorId) {
    // The cursor is rebuilt only when the drop state changes, not on every move.
    if (cursorId == dragCursor_) {
        return;
    }
    const QImage pointer = ProgramModule().LoadCursorImage(cursorId);
    const QPoint hotSpot(50, 15);
    // The picture must hold both the row and the pointer placed at the hot spot; for example, a
    // 200 × 20 row with a 32 × 32 pointer gives max(200, 82) × max(20, 47) = 200 × 47.
    QSize size =
        dragImage_.size().expandedTo(QSize(hotSpot.x() + pointer.width(), hotSpot.y() + pointer.height()));
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setOpacity(0.7);
        painter.drawPixmap(0, 0, dragImage_);
        painter.setOpacity(1.0);
        painter.drawImage(hotSpot, pointer);
    }
    const QCursor cursor(picture, hotSpot.x(), hotSpot.y());
    // The first call pushes the override and later ones replace it, so a single restore in
    // EndDragCursor undoes it.
    if (dragCursor_ == 0) {
        QApplication::setOverrideCursor(cursor);
    } else {
        QApplication::changeOverrideCursor(cursor);
    }
    dragCursor_ = cursorId;
}

void CContGrpWnd::OnMouseMove(const QPoint& client, bool leftDown) {
    const QPoint content = ToContent(client);
    if (dragState_ != 0) {
        // A move with the button up means the release happened outside the window, so the held row
        // is let go.
        if (!leftDown) {
            AbandonDrag();
        } else if (dragArmed_) {
            // The groups keep the layout the user sees while dragging: the drop lands on the
            // group under the pointer as it was when the user aimed.
            dragState_ = 2;
            model_.Layout();
            // The drop cursor shows only when the pointer is inside the window and over a group,
            // the case where OnLButtonUp finds a target.
            ShowDragCursor(rect().contains(client) && model_.GroupAtY(content.y()) != nullptr
                               ? kCursorOverGroup
                               : kCursorElsewhere);
        }
    }
    model_.Layout();
    ContactGroupItem* g = model_.GroupAtY(content.y());
    // The previous row's hover mark is cleared first, so only the row now under the pointer is
    // marked.
    if (model_.hovered) {
        model_.hovered->hovered = false;
    }
    ContactItem* row = g ? g->ContactAtY(content.y()) : nullptr;
    if (row) {
        // While a row is held or dragged, resting on another row must not select it: the drop
        // moves the selected row.
        if (row != model_.hovered && dragState_ == 0) {
            // The timer starts only when the pointer enters a new row; resting on the row until
            // kHoverSelectMs passes selects it in OnTimer.
            SetTimer(kHoverTimer, kHoverSelectMs);
        }
        row->hovered = true;
        model_.hovered = row;
        if (dragState_ == 0) {
            RowMouseMove(*row, content);
        }
    } else {
        model_.hovered = nullptr;
    }
    // The position is kept for the hover timer, which hit-tests it again when it fires.
    lastMouse_ = client;
    update();
}

void CContGrpWnd::RowMouseMove(ContactItem& row, const QPoint& content) {
    if (row.selected) {
        for (int i = 0; i < 3; ++i) {
            if (row.hotSpots[i].Contains(content.x(), content.y())) {
                row.hotSpot = i + 1;
                // The tip position is turned from content into window coordinates by taking away
                // the scroll offset.
                ShowToolTip(
                    QString(kToolTipFormats[i]).arg(QString::fromStdString(row.record.name)).toStdString(),
                    content - QPoint(0, scroll_));
                return;
            }
        }
    }
    // Zero means no hot spot is under the pointer, which draws all three unshifted and hides the
    // tip.
    row.hotSpot = 0;
    ShowToolTip({}, {});
}

void CContGrpWnd::ShowToolTip(const std::string& text, const QPoint& client) {
    if (text.empty()) {
        if (!toolTip_.empty()) {
            QToolTip::hideText();
        }
        toolTip_.clear();
        return;
    }
    // The tip is shown again only when its text changes, so moving within one hot spot does not
    // make it jump.
    if (text != toolTip_) {
        toolTip_ = text;
        QToolTip::showText(mapToGlobal(client), QString::fromStdString(text), this);
    }
}

void CContGrpWnd::OnTimer(UINT_PTR id) {
    if (id == kDragTimer) {
        // The arming timer fires once; after it, the next move with the button held starts the
        // drag.
        KillTimer(kDragTimer);
        dragArmed_ = true;
        return;
    }
    if (id != kHoverTimer) {
        return;
    }
    KillTimer(kHoverTimer);
    if (dragState_ != 0) {
        return;
    }
    const QPoint content = ToContent(lastMouse_);
    model_.Layout();
    ContactGroupItem* g = model_.GroupAtY(content.y());
    // The row is selected only if the pointer still rests on the same hovered row it was on when
    // the timer started.
    if (!g || !model_.hovered || g->ContactAtY(content.y()) != model_.hovered) {
        return;
    }
    if (g->HitTest(content.y())) {
        model_.SelectGroup(g);
        update();
    }
}

void CContGrpWnd::leaveEvent(QEvent*) {
    if (model_.hovered) {
        model_.hovered->hovered = false;
        model_.hovered = nullptr;
        update();
    }
}

void CContGrpWnd::OnLButtonUp(const QPoint& client) {
    // A drop needs a drag that has both armed and moved; a quick press and release only selects.
    if (dragState_ == 2 && dragArmed_) {
        model_.Layout();
        ContactGroupItem* target = model_.GroupAtY(ToContent(client).y());
        ContactGroupRecord move;
        // The request goes out only when the model reports the selected contact moved, with the
        // change filled into move.
        if (model_.MoveSelectedContact(target, move)) {
            requests_.MoveContacts({move});
        }
        EndDragCursor();
        dragImage_ = QPixmap();
        // Only once the drop has landed do the groups fold, leaving the target open.
        model_.CollapseAll();
        if (target) {
            target->expanded = true;
        }
    }
    // Every release, dropped or not, ends any held or dragged state.
    AbandonDrag();
    update();
}

void CContGrpWnd::wheelEvent(QWheelEvent* event) {
    // A downward or zero wheel step scrolls down; setValue clamps to the range and the bar's
    // signal updates scroll_ and repaints.
    const int step = event->angleDelta().y() <= 0 ? kLineStep : -kLineStep;
    scrollBar_->setValue(scrollBar_->value() + step);
}

void CContGrpWnd::resizeEvent(QResizeEvent*) {
    // The repaint recomputes the layout and the scroll bar for the new size.
    update();
}
