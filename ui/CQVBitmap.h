// A bitmap drawn with a transparent colour: pixels of exactly that colour leave the target as it was.
#pragma once

#include <QImage>
#include <QPainter>

#include "ui/ResourceModule.h"
#include "ui/WinTypes.h"

class CQVBitmap {
public:
    CQVBitmap() = default;
    virtual ~CQVBitmap() = default;

    // Loads BITMAP `id` of the module; false (and empty) when it is missing.
    bool LoadBitmap(const ResourceModule& module, int id);
    void SetImage(const QImage& image) { image_ = image.convertToFormat(QImage::Format_RGB32); }
    void DeleteObject() { image_ = QImage(); }
    bool IsNull() const { return image_.isNull(); }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    const QImage& Image() const { return image_; }

    virtual void DrawTransparent(QPainter& dc, int x, int y, COLORREF transparent) const;
    // Natural size; flag value 1 centres horizontally in `width`, value 4 vertically in `height`
    // (integer division, so a bitmap wider than the box starts left of x).
    virtual void DrawTransparentAligned(QPainter& dc, int x, int y, int width, int height,
                                        COLORREF transparent, UINT flags) const;
    virtual void StretchTransparent(QPainter& dc, int x, int y, int width, int height,
                                    COLORREF transparent) const;

    // The picture with every pixel of exactly the transparent colour made fully transparent.
    QImage Masked(COLORREF transparent) const;

    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;

private:
    QImage image_;
};
