// An owner-drawn button showing one of three key-coloured bitmaps (normal, hover, pressed)
// centred over the parent's background, with an optional caption. (A drag that enters from
// another window does not light it: while a button is held, the window under it gets no enter.)
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>

#include "ui/CButton.h"
#include "ui/CQVBitmap.h"

class CQVButton : public CButton {
public:
    enum class Picture { None, Normal, Hover, Pressed, HoverShifted };

    explicit CQVButton(QWidget* parent = nullptr);

    // Loads the three BITMAP ids of the module (a failed load leaves that picture empty) and the
    // key colour; the next paint shows them.
    void SetBitmaps(const ResourceModule& module, int normalId, int hoverId, int pressedId,
                    COLORREF keyColor);
    void CaptureParentBackground(const QPixmap& parentPicture);
    bool HasBackground() const { return !background_.isNull(); }

    int pressedShift = 0;
    COLORREF textColor = 0;
    COLORREF shadowColor = 0;
    UINT format = 0x25;  // centred both ways, single line

    Picture CurrentPicture() const { return current_; }
    // Where the last paint put the bitmap (may start left of / above the button).
    QPoint BitmapOrigin() const { return origin_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int drawMode_ = 0;
    COLORREF keyColor_ = 0;
    CQVBitmap normal_, hoverBitmap_, pressed_;
    QPixmap background_;
    QFont font_;
    Picture current_ = Picture::None;
    QPoint origin_;
};
