// Picture choice and painting of CPngButton.
#include "ui/CPngButton.h"

#include <QPainter>

#include "ui/SkinDraw.h"

CPngButton::CPngButton(QWidget* parent) : CButton(parent) {}

void CPngButton::SetImages(int normalId, int hoverId, int pressedId, const ResourceModule& module) {
    normalImage_.Load(normalId, module);
    hoverImage_.Load(hoverId, module);
    pressedImage_.Load(pressedId, module);
    update();
}

void CPngButton::CaptureParentBackground(const QPixmap& parentPicture) {
    // Keeps the part of the parent's picture that lies under this button, drawn first on every
    // paint.
    background_ = CaptureUnderChild(parentPicture, *this);
}

void CPngButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!background_.isNull()) {
        p.drawPixmap(0, 0, background_);
    }
    // Checked in this order, so pressed beats hover and hover beats normal. current_ records the
    // choice for CurrentPicture.
    const CGdiPlusBitmapResource* image = &normalImage_;
    current_ = Picture::Normal;
    if (hover_) {
        image = &hoverImage_;
        current_ = Picture::Hover;
    }
    if (isDown()) {
        image = &pressedImage_;
        current_ = Picture::Pressed;
    }
    // An empty chosen picture draws nothing over the background and does not fall back to the
    // normal one.
    if (image->IsNull()) {
        current_ = Picture::None;
        return;
    }
    p.drawImage(0, 0, image->Image());
}
