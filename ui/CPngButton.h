// An image button with three PNG pictures (normal, hover, pressed) drawn over the background.
#pragma once

#include <QPixmap>

#include "ui/CButton.h"
#include "ui/CGdiPlusBitmapResource.h"

class CPngButton : public CButton {
public:
    enum class Picture { None, Normal, Hover, Pressed };

    explicit CPngButton(QWidget* parent = nullptr);

    // Loads the three PNG ids of the module (a failed load leaves that picture empty) and repaints.
    void SetImages(int normalId, int hoverId, int pressedId, const ResourceModule& module);
    // The parent's pixels under the button; taken once.
    void CaptureParentBackground(const QPixmap& parentPicture);
    bool HasBackground() const { return !background_.isNull(); }

    // The picture the last paint chose (None when it was empty).
    Picture CurrentPicture() const { return current_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CGdiPlusBitmapResource normalImage_, hoverImage_, pressedImage_;
    QPixmap background_;
    Picture current_ = Picture::None;
};
