// Background painting, outline, dragging and transparent statics of CBitmapDialog.
#include "ui/CBitmapDialog.h"

#include <QAbstractSlider>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "ui/CSliderCtrl.h"
#include "ui/CStatic.h"
#include "ui/ColorRef.h"
#include "ui/ResourceModule.h"

// Builds the shape of the opaque part: each row is split into runs of pixels whose RGB differs
// from the key, and each run is added as a 1-pixel-high rectangle; only the area covered by both
// bitmap and client area counts, so client area beyond the bitmap lies outside the region.
QRegion RegionFromBitmap(const QImage& bitmap, COLORREF keyColor, const QSize& clientSize) {
    QRegion region;
    const QImage rgb = bitmap.convertToFormat(QImage::Format_RGB32);
    // Alpha is masked off on both sides, so only RGB is compared.
    const QRgb key = ColorRefToQColor(keyColor).rgb() & 0xFFFFFF;
    const int w = std::min(clientSize.width(), rgb.width());
    const int h = std::min(clientSize.height(), rgb.height());
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // s is where the current run starts. In a 6-pixel row keyed at x = 2 and 3, x = 2 adds (0,
        // width 2) and sets s = 3, x = 3 adds nothing and sets s = 4, and after the loop (4, width
        // 2) is added.
        int s = 0;
        for (int x = 0; x < w; ++x) {
            if ((line[x] & 0xFFFFFF) == key) {
                if (s != x) {
                    region += QRect(s, y, x - s, 1);
                }
                s = x + 1;
            }
        }
        if (s != w) {
            region += QRect(s, y, w - s, 1);
        }
    }
    return region;
}

CBitmapDialog::CBitmapDialog(UINT templateId, QWidget* parent) : CDialog(templateId, parent) {
    setWindowFlag(Qt::FramelessWindowHint, true);
}

// Backgrounds are kept opaque, in the format the dialog paints fastest.
QImage CBitmapDialog::AsBackground(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

BOOL CBitmapDialog::SetBitmap(WORD id) {
    // SetBitmapImage zeroes bitmapId_, so the id is stored only after it succeeds; a failed load
    // keeps the previous background and id.
    if (!SetBitmapImage(ProgramModule().LoadBitmap(id))) {
        return FALSE;
    }
    bitmapId_ = id;
    return TRUE;
}

void CBitmapDialog::KeepBitmapOnlyWhileShown() {
    onlyWhileShown_ = true;
    // If the dialog is already hidden, the bitmap goes now; otherwise hideEvent releases it.
    if (!isVisible()) {
        ReleaseBitmap();
    }
}

QPixmap CBitmapDialog::BackgroundPixmap() const {
    // Converted from background_ on first request and cached until the background is replaced,
    // released or reloaded.
    if (backgroundPixmap_.isNull() && !background_.isNull()) {
        backgroundPixmap_ = QPixmap::fromImage(background_);
    }
    return backgroundPixmap_;
}

void CBitmapDialog::ReleaseBitmap() {
    // Only backgrounds loaded by id are dropped, because showEvent reloads them by bitmapId_; an
    // image given through SetBitmapImage has id 0 and is kept. hasBitmap_ and the outline stay as
    // they were.
    if (bitmapId_ != 0 && hasBitmap_) {
        background_ = QImage();
        backgroundPixmap_ = QPixmap();
        released_ = true;
    }
}

void CBitmapDialog::hideEvent(QHideEvent* event) {
    CDialog::hideEvent(event);
    if (onlyWhileShown_) {
        ReleaseBitmap();
    }
}

BOOL CBitmapDialog::SetBitmapImage(const QImage& image) {
    if (image.isNull()) {
        return FALSE;
    }
    background_ = AsBackground(image);
    backgroundPixmap_ = QPixmap();
    hasBitmap_ = true;
    bitmapId_ = 0;
    released_ = false;
    // The outline is computed for the dialog's size at this call.
    UpdateWindowRegion();
    update();
    return TRUE;
}

void CBitmapDialog::UpdateWindowRegion() {
    if (!regionFromBitmap || !hasBitmap_) {
        outline_ = QRegion();
        clearMask();
        return;
    }
    outline_ = RegionFromBitmap(background_, keyColor, size());
    setMask(outline_);
}

void CBitmapDialog::OnEraseBkgnd(QPainter& dc) {
    dc.save();
    // What the outline cuts away is never painted: a grab or a window system that ignores the
    // mask shows what lies beneath, not the key colour.
    if (!outline_.isEmpty()) {
        dc.setClipRegion(outline_, Qt::IntersectClip);
    }
    if (hasBitmap_) {
        // The bitmap is drawn unscaled from its top-left corner, limited to the dialog's size.
        dc.drawImage(QPoint(0, 0), background_, QRect(0, 0, width(), height()));
    } else {
        dc.fillRect(rect(), palette().window());
    }
    // Restoring keeps the clip from carrying over into later painting with dc.
    dc.restore();
}

void CBitmapDialog::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    OnEraseBkgnd(dc);
}

// Returns true when the child should let the dialog background show through. Sliders count as
// statics but get an opaque button-face fill and false; other statics stop filling their
// background.
bool CBitmapDialog::OnCtlColor(QWidget* child) {
    const bool isTrackbar =
        qobject_cast<QAbstractSlider*>(child) != nullptr || dynamic_cast<CSliderCtrl*>(child);
    const bool isStatic =
        isTrackbar || dynamic_cast<CStatic*>(child) != nullptr || qobject_cast<QLabel*>(child);
    if (!transparentStatics || !isStatic) {
        return false;
    }
    if (isTrackbar) {
        QPalette pal = child->palette();
        pal.setColor(QPalette::Window, ColorRefToQColor(GetSysColor(COLOR_BTNFACE)));
        child->setPalette(pal);
        child->setAutoFillBackground(true);
        return false;
    }
    child->setAutoFillBackground(false);
    return true;
}

void CBitmapDialog::showEvent(QShowEvent* event) {
    if (released_) {
        // The reload comes before the base showEvent, so the first paint after showing has the
        // background.
        background_ = AsBackground(ProgramModule().LoadBitmap(bitmapId_));
        backgroundPixmap_ = QPixmap();
        released_ = false;
    }
    CDialog::showEvent(event);
    // Only direct children are adjusted; controls nested inside other widgets keep their own
    // background.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        OnCtlColor(child);
    }
}

void CBitmapDialog::BeginDrag(const QPoint& globalPos) {
    mover_.Begin(*this, globalPos);
}

void CBitmapDialog::mousePressEvent(QMouseEvent* event) {
    CDialog::mousePressEvent(event);
    // The base handler runs first; a left press anywhere then starts a drag from the press's
    // global position.
    if (dragAnywhere && event->button() == Qt::LeftButton) {
        BeginDrag(event->globalPosition().toPoint());
        event->accept();
    }
}

void CBitmapDialog::mouseMoveEvent(QMouseEvent* event) {
    // When Follow reports true, the move is not passed on to the base handler.
    if (mover_.Follow(*this, *event)) {
        return;
    }
    CDialog::mouseMoveEvent(event);
}

void CBitmapDialog::mouseReleaseEvent(QMouseEvent* event) {
    // The drag is ended on every release, whatever the button, before the base handler runs.
    mover_.End();
    CDialog::mouseReleaseEvent(event);
}
