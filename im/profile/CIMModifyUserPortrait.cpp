/*
 * Lets the user pick a portrait from a grid of skin images. CIMPortraitCWnd loads the portraits,
 * places each loaded one by its index in the grid, and paints a frame around the chosen one. A
 * click calls the owner's Choose, which stores the id in portraitNumber and shows it in the
 * preview button. OnInitDialog sets the shaped background and previews the current portrait. OK
 * returns the last choice, and the close button (id 1004) cancels.
 */
#include "im/profile/CIMModifyUserPortrait.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "im/profile/ProfileRules.h"
#include "ui/ResourceModule.h"
#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"

CIMPortraitCWnd::CIMPortraitCWnd(CIMModifyUserPortrait& owner) : owner_(owner) {
    setObjectName("protraitCtrl");
    for (int id = kFirstPortrait; id < kFirstPortrait + kPortraitCount; ++id) {
        QImage image = SkinModule().LoadPng(id);
        if (image.isNull()) {
            continue;  // a portrait that does not load is left out
        }
        // The cell comes from the count of images already loaded, so a failed id leaves no gap.
        // With five columns, the eighth loaded image (k = 7) sits in column 2, row 1.
        const PortraitCell cell = PortraitCellOf(static_cast<int>(items_.size()));
        items_.push_back({id, image, QRect(QPoint(cell.x, cell.y), image.size())});
    }
}

void CIMPortraitCWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (const Item& item : items_) {
        p.drawImage(item.rect.topLeft(), item.image);
    }
    // chosen_ starts at 0 and is set only by clicks, so the preset portrait gets no frame until
    // the user clicks one.
    if (chosen_ != 0) {
        for (const Item& item : items_) {
            if (item.imageId == chosen_) {
                p.setPen(QPen(QColor(0x2B, 0x7F, 0xD0), 2));
                // The pen draws a 2-pixel frame just outside the image.
                p.drawRect(item.rect.adjusted(-2, -2, 2, 2));
            }
        }
    }
}

void CIMPortraitCWnd::ClickAt(const QPoint& point) {
    // The first portrait whose rectangle holds the point wins.
    for (const Item& item : items_) {
        if (item.rect.contains(point)) {
            chosen_ = item.imageId;
            owner_.Choose(item.imageId);
            update();
            return;
        }
    }
}

void CIMPortraitCWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        ClickAt(event->position().toPoint());
    }
}

CIMModifyUserPortrait::CIMModifyUserPortrait(int number, QWidget* parent)
    : CBitmapDialog(269, parent), portraitNumber(number) {
    MarkSessionWindow(*this);
    setWindowTitle(QString::fromUtf8("更换头像"));
    resize(470, 650);  // the grid's ninth row ends 620 pixels down, with a margin below it
    grid_.setParent(this);
    // The grid area holds five columns and nine rows at the portrait pitch.
    grid_.setGeometry(QRect(20, 100, 5 * kPortraitPitch, 9 * kPortraitPitch));
    preview_.CreateControl(this, 1061, QRect(360, 110, 60, 60));
    close_.CreateControl(this, 1004, QRect(436, 4, 25, 20));
    close_.SetImages(3006, 3007, 3007, SkinModule());
    close_.SetToolTipText("关闭");
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setObjectName("ok");
    ok->setGeometry(350, height() - 40, 80, 26);
    // portraitNumber holds the last clicked id, or the preset when nothing was clicked.
    QObject::connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
}

BOOL CIMModifyUserPortrait::OnInitDialog() {
    CBitmapDialog::OnInitDialog();
    dragAnywhere = TRUE;  // a click anywhere moves the window
    const QImage background = ProgramModule().LoadBitmap(270);
    if (!background.isNull()) {
        // The region is built only when the bitmap loads; otherwise the window keeps its plain
        // shape.
        SetBitmapImage(background.scaled(size()));
        // The picture's outline: its key-red corners lie outside the window.
        regionFromBitmap = TRUE;
        keyColor = 255;
        dragAnywhere = TRUE;
        UpdateWindowRegion();
    }
    // A preset of 0 or less previews the first portrait, but portraitNumber itself is left
    // unchanged.
    ShowPreview(portraitNumber > 0 ? portraitNumber : kFirstPortrait);
    return TRUE;
}

void CIMModifyUserPortrait::ShowPreview(int imageId) {
    preview_.SetImages(imageId, imageId, imageId, SkinModule());
}

void CIMModifyUserPortrait::Choose(int imageId) {
    portraitNumber = imageId;
    ShowPreview(imageId);
}

BOOL CIMModifyUserPortrait::OnCommand(WPARAM wParam, LPARAM) {
    // The close button's command cancels; every other command is passed on as unhandled.
    if (LOWORD(wParam) == 1004) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}
