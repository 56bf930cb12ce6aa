// Rendering once and picking the picture of CGdipButton.
#include "ui/CGdipButton.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/SkinDraw.h"

CGdipButton::CGdipButton(QWidget* parent) : CButton(parent) {}

// An existing holder is reused and its image replaced; on failure the holder stays, so Render
// composes the background alone.
bool CGdipButton::LoadStdImage(int id, const ResourceModule& module) {
    if (!stdImage) {
        stdImage = std::make_unique<CGdiPlusBitmapResource>();
    }
    return stdImage->Load(id, module);
}

// Converting to non-premultiplied ARGB32 lets the channels be scaled directly. Channel 200 becomes
// 223 (200*1.05+12.75+0.5, truncated), 240 clamps to 255, and 0 becomes 13.
QImage CGdipButton::HoverImage(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            auto channel = [](int v) { return std::min(255, static_cast<int>(v * 1.05 + 0.05 * 255 + 0.5)); };
            line[x] = qRgba(channel(qRed(c)), channel(qGreen(c)), channel(qBlue(c)), qAlpha(c));
        }
    }
    return out;
}

const QImage& CGdipButton::PictureImage(Picture picture) const {
    switch (picture) {
        case Picture::Pressed:
            return pressedPic_;
        case Picture::Hover:
            return hoverPic_;
        case Picture::Disabled:
            return disabledPic_;
        case Picture::AltNormal:
            return altNormalPic_;
        case Picture::AltPressed:
            return altPressedPic_;
        case Picture::AltHover:
            return altHoverPic_;
        // Normal and None both get the normal picture.
        default:
            return normalPic_;
    }
}

// Composes once: rendered_ is never cleared here, so a background or image given after the first
// successful Render is not used.
void CGdipButton::Render() {
    if (rendered_ || !stdImage) {
        return;
    }
    // Each picture is a button-sized transparent canvas with the background at the origin and the
    // image at `at`, drawn unscaled.
    auto compose = [this](const QImage& image, const QPoint& at) {
        QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        if (!background_.isNull()) {
            p.drawPixmap(0, 0, background_);
        }
        if (!image.isNull()) {
            p.drawImage(at, image);
        }
        return canvas;
    };
    const QImage& image = stdImage->Image();
    normalPic_ = compose(image, QPoint(0, 0));
    // The standard image has no pressed look of its own; only the alternate pressed picture shifts
    // by one pixel down and right.
    pressedPic_ = normalPic_;
    hoverPic_ = compose(image.isNull() ? image : HoverImage(image), QPoint(0, 0));
    // Only the disabled picture is scaled to the button size.
    disabledPic_ = compose(image.isNull() ? image : GreyImage(image).scaled(size()), QPoint(0, 0));
    // Without a loaded altImage the alternate pictures stay null, so a toggled button then paints
    // nothing.
    if (altImage && !altImage->IsNull()) {
        altNormalPic_ = compose(altImage->Image(), QPoint(0, 0));
        altPressedPic_ = compose(altImage->Image(), QPoint(1, 1));
        altHoverPic_ = compose(HoverImage(altImage->Image()), QPoint(0, 0));
    }
    rendered_ = true;
}

// Disabled wins over pressed, pressed over hover; toggled picks the alternate form of each.
CGdipButton::Picture CGdipButton::ChoosePicture() {
    if (!isEnabled()) {
        return Picture::Disabled;
    }
    if (isDown()) {
        return toggled ? Picture::AltPressed : Picture::Pressed;
    }
    if (hover_) {
        return toggled ? Picture::AltHover : Picture::Hover;
    }
    return toggled ? Picture::AltNormal : Picture::Normal;
}

void CGdipButton::mousePressEvent(QMouseEvent* event) {
    CButton::mousePressEvent(event);
    // Flips only when the base press handling left the button down.
    if (toggleMode && isDown()) {
        toggled = !toggled;
    }
}

void CGdipButton::paintEvent(QPaintEvent*) {
    Render();
    // rendered_ stays false only while stdImage is missing.
    if (!rendered_) {
        return;  // never given an image: paints nothing
    }
    current_ = ChoosePicture();
    QPainter p(this);
    p.drawImage(0, 0, PictureImage(current_));
}

// Render uses the background only once, so this must run before the button's first paint.
void DrawParentBackground(const QPixmap& source, CGdipButton& button) {
    button.SetBackground(CaptureUnderChild(source, button));
}
