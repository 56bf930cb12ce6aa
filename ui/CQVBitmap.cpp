// Transparent drawing of key-coloured bitmaps.
#include "ui/CQVBitmap.h"

#include "ui/ColorRef.h"

bool CQVBitmap::LoadBitmap(const ResourceModule& module, int id) {
    image_ = module.LoadBitmap(id);
    return !image_.isNull();
}

QImage CQVBitmap::Masked(COLORREF transparent) const {
    // Converted on every call. Each pixel whose RGB equals the key, ignoring alpha, becomes fully
    // transparent.
    QImage out = image_.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = ColorRefToQColor(transparent).rgb() & 0xFFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == key) {
                line[x] = 0;
            }
        }
    }
    return out;
}

void CQVBitmap::DrawTransparent(QPainter& dc, int x, int y, COLORREF transparent) const {
    if (!IsNull()) {
        dc.drawImage(x, y, Masked(transparent));
    }
}

void CQVBitmap::DrawTransparentAligned(QPainter& dc, int x, int y, int width, int height,
                                       COLORREF transparent, UINT flags) const {
    if (IsNull()) {
        return;
    }
    // Bit 1 centres horizontally and bit 4 vertically. For example, width 100 with a 40-pixel
    // bitmap adds 30 to x; a wider bitmap moves it left.
    if (flags & 1) {
        x += (width - Width()) / 2;
    }
    if (flags & 4) {
        y += (height - Height()) / 2;
    }
    DrawTransparent(dc, x, y, transparent);
}

void CQVBitmap::StretchTransparent(QPainter& dc, int x, int y, int width, int height,
                                   COLORREF transparent) const {
    // A non-positive size draws nothing.
    if (IsNull() || width <= 0 || height <= 0) {
        return;
    }
    // The mask is stretched with the picture, pixel for pixel, as a blit would.
    dc.drawImage(QRect(x, y, width, height),
                 Masked(transparent).scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}
