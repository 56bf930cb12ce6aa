// A dialog painted with a background bitmap of the program, optionally shaped by that bitmap's
// key colour, moved by a click anywhere, with transparent static children.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRegion>

#include "ui/CDialog.h"
#include "ui/WindowMover.h"

// The outline of a background: every horizontal run of pixels that are not exactly the key
// colour, within min(client, bitmap) in each direction.
QRegion RegionFromBitmap(const QImage& bitmap, COLORREF keyColor, const QSize& clientSize);

class CBitmapDialog : public CDialog {
public:
    explicit CBitmapDialog(UINT templateId, QWidget* parent = nullptr);

    // Loads BITMAP `id` of the program; false keeps the default background and the old outline.
    BOOL SetBitmap(WORD id);
    // From an image directly (dialogs that keep their own copy).
    BOOL SetBitmapImage(const QImage& image);
    // For a dialog that is hidden most of the time: the background loaded by SetBitmap is dropped
    // whenever the dialog hides (its outline stays) and loaded again when it shows.
    void KeepBitmapOnlyWhileShown();
    void UpdateWindowRegion();
    const QImage& Background() const { return background_; }
    // The background as the children should see it (for CaptureParentBackground / DrawParentBackground).
    // Made once per background, so that a child can tell an unchanged background by its cache key.
    QPixmap BackgroundPixmap() const;

    // Applies the transparent-static rule to one child: trackbars keep the control colour, every
    // other static child is drawn without a background. Returns true when made transparent.
    bool OnCtlColor(QWidget* child);

    BOOL regionFromBitmap = FALSE;
    BOOL transparentStatics = TRUE;
    COLORREF keyColor = 0;
    BOOL dragAnywhere = FALSE;
    // True while a mouse drag is moving the window.
    bool IsMovingWindow() const { return mover_.Moving(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Derived dialogs draw on top after calling this (their erase handler).
    virtual void OnEraseBkgnd(QPainter& dc);
    // Starts moving the window with the mouse (the caption drag).
    void BeginDrag(const QPoint& globalPos);

private:
    static QImage AsBackground(const QImage& image);
    void ReleaseBitmap();

private:
    QImage background_;
    mutable QPixmap backgroundPixmap_;  // background_ as a pixmap, made on first use
    QRegion outline_;                   // empty while the window keeps its whole rectangle
    bool hasBitmap_ = false;
    WORD bitmapId_ = 0;  // what SetBitmap loaded, to load it again after a release
    bool released_ = false;
    bool onlyWhileShown_ = false;
    WindowMover mover_;
};
