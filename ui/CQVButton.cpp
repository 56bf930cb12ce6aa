// Picture choice and composition of CQVButton.
#include "ui/CQVButton.h"

#include <QApplication>
#include <QPainter>

#include "ui/ColorRef.h"
#include "ui/SkinDraw.h"

// Paints an owner-drawn button in three layers: the stored copy of the parent's background, then
// one of three key-coloured bitmaps chosen by the enabled, pressed and hover state, then the
// caption. Bitmaps are painted only after SetBitmaps has run. Without it, only the background and
// the caption are painted. Each paint records which picture it used and where it put it, for
// CurrentPicture and BitmapOrigin. The background is captured once and reused until the next
// CaptureParentBackground.
CQVButton::CQVButton(QWidget* parent) : CButton(parent), font_(QApplication::font()) {}

void CQVButton::SetBitmaps(const ResourceModule& module, int normalId, int hoverId, int pressedId,
                           COLORREF keyColor) {
    normal_.LoadBitmap(module, normalId);
    hoverBitmap_.LoadBitmap(module, hoverId);
    pressed_.LoadBitmap(module, pressedId);
    keyColor_ = keyColor;
    // Mode 2 is the only mode in which paintEvent draws bitmaps. It is set even when a load fails;
    // an empty picture then just skips the bitmap layer.
    drawMode_ = 2;
}

void CQVButton::CaptureParentBackground(const QPixmap& parentPicture) {
    // Kept and drawn first by every paint, so that the key-coloured pixels show the parent's
    // picture.
    background_ = CaptureUnderChild(parentPicture, *this);
}

void CQVButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font_);
    if (!background_.isNull()) {
        p.drawPixmap(0, 0, background_);
    }
    const QRect textRect = rect().adjusted(2, 0, -2, 0);
    // Reset first, so that a paint outside bitmap mode reports None.
    current_ = Picture::None;
    if (drawMode_ == 2) {
        const CQVBitmap* bitmap = &normal_;
        QPoint shift(0, 0);
        current_ = Picture::Normal;
        if (!isEnabled()) {
            // A disabled button shows the pressed picture, whatever the mouse is doing.
            bitmap = &pressed_;
            current_ = Picture::Pressed;
        } else if (isDown()) {
            // With pressedShift 0 and a pressed picture, that picture is shown in place. Any other
            // value, or no pressed picture, shows the hover picture nudged by (0, 2) for value 2
            // and by (1, 1) otherwise.
            if (pressedShift == 0 && !pressed_.IsNull()) {
                bitmap = &pressed_;
                current_ = Picture::Pressed;
            } else {
                bitmap = &hoverBitmap_;
                current_ = Picture::HoverShifted;
                shift = pressedShift == 2 ? QPoint(0, 2) : QPoint(1, 1);
            }
        } else if (hover_) {
            bitmap = &hoverBitmap_;
            current_ = Picture::Hover;
        }
        // Only the chosen picture is checked: an empty one draws nothing and reports None, with no
        // fallback to another picture.
        if (bitmap->IsNull()) {
            current_ = Picture::None;
        } else {
            int x = textRect.left() + shift.x();
            int y = textRect.top() + shift.y();
            if (format & 1) {
                // Integer centring: in a 104-pixel button the text box is 100 wide from x 2. A
                // 60-wide bitmap starts at 2 + 20 = 22, and a 110-wide one at 2 - 5 = -3.
                x += (textRect.width() - bitmap->Width()) / 2;
            }
            if (format & 4) {
                y += (textRect.height() - bitmap->Height()) / 2;
            }
            origin_ = QPoint(x, y);
            bitmap->DrawTransparent(p, x, y, keyColor_);
        }
    }
    const QString caption = QString::fromStdString(text_);
    if (caption.isEmpty()) {
        return;
    }
    // Bits 1 and 4 of format choose horizontal and vertical centring for the text, as they do for
    // the bitmap.
    const int flags = Qt::TextSingleLine | ((format & 1) ? Qt::AlignHCenter : Qt::AlignLeft) |
                      ((format & 4) ? Qt::AlignVCenter : Qt::AlignTop);
    // Disabled text is embossed: the highlight colour in the box, then the grey text one pixel up
    // and left on top of it.
    if (!isEnabled()) {
        p.setPen(ColorRefToQColor(GetSysColor(COLOR_BTNHIGHLIGHT)));
        p.drawText(textRect, flags, caption);
        p.setPen(ColorRefToQColor(GetSysColor(COLOR_GRAYTEXT)));
        p.drawText(textRect.translated(-1, -1), flags, caption);
        return;
    }
    QRect r = textRect;
    // Hover and press both move the caption one pixel down and right.
    if (hover_ || isDown()) {
        r.translate(1, 1);
    }
    // A shadow colour of 0 means no shadow. Otherwise the shadow goes one more pixel down and
    // right, under the caption.
    if (shadowColor != 0) {
        p.setPen(ColorRefToQColor(shadowColor));
        p.drawText(r.translated(1, 1), flags, caption);
    }
    p.setPen(ColorRefToQColor(textColor));
    p.drawText(r, flags, caption);
}
