// An image button whose state pictures (normal, pressed, hover brightened, disabled grey) are
// composed once over the background under it, then only copied.
#pragma once

#include <QImage>
#include <QPixmap>
#include <memory>

#include "ui/CButton.h"
#include "ui/CGdiPlusBitmapResource.h"

class CGdipButton : public CButton {
public:
    enum class Picture { None, Normal, Pressed, Hover, Disabled, AltNormal, AltPressed, AltHover };

    explicit CGdipButton(QWidget* parent = nullptr);

    // The usual set-up: creates the image holder when missing and loads PNG `id` of the module.
    bool LoadStdImage(int id, const ResourceModule& module);
    std::unique_ptr<CGdiPlusBitmapResource> stdImage;
    std::unique_ptr<CGdiPlusBitmapResource> altImage;

    // The parent's pixels under the button, handed over before the first paint.
    void SetBackground(const QPixmap& background) { background_ = background; }
    bool HasBackground() const { return !background_.isNull(); }

    BOOL toggleMode = FALSE;
    BOOL toggled = FALSE;

    bool IsRendered() const { return rendered_; }
    // The picture the last paint chose.
    Picture CurrentPicture() const { return current_; }
    const QImage& PictureImage(Picture picture) const;

    // Each colour channel x 1.05 + 5 % of full scale, clamped; alpha kept.
    static QImage HoverImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    Picture ChoosePicture();
    void Render();

private:
    QPixmap background_;
    bool rendered_ = false;
    Picture current_ = Picture::None;
    QImage normalPic_, pressedPic_, hoverPic_, disabledPic_, altNormalPic_, altPressedPic_, altHoverPic_;
};

// Hands the button the pixels of `source` (its parent's background) that lie under it, before the
// button first paints.
void DrawParentBackground(const QPixmap& source, CGdipButton& button);
