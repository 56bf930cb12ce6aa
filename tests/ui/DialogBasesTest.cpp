// Dialog bases and drawing helpers: outlines cut by the key colour, transparent statics,
// dragging, the framed dialog's corners, transparent bitmaps, the double buffer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMouseEvent>
#include <QPdfWriter>
#include <QTest>

#include "UiTestSupport.h"
#include "tests/support/WindowChecks.h"
#include "ui/CBitmapDialog.h"
#include "ui/CExDialog.h"
#include "ui/CMemDC.h"
#include "ui/CQVBitmap.h"
#include "ui/SkinDraw.h"
#include "ui/VSliderCtrl.h"

namespace {

constexpr COLORREF kKey = 255;  // pure red
const QRgb kRed = qRgb(255, 0, 0);

QImage Filled(int w, int h, QRgb c = qRgb(10, 20, 30)) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

int RectCount(const QRegion& region) {
    return static_cast<int>(std::distance(region.begin(), region.end()));
}

TEST(BitmapOutline, KeyColouredPixelsAndThePartBeyondTheBitmapAreCutOut) {
    // A whole red first row is left out; a row without red is one rectangle across.
    QImage image = Filled(10, 3);
    for (int x = 0; x < 10; ++x) {
        image.setPixel(x, 0, kRed);
    }
    QRegion region = RegionFromBitmap(image, kKey, QSize(10, 3));
    EXPECT_EQ(region, QRegion(0, 1, 10, 2));
    // Adjacent key pixels give no zero-width rectangle; runs between them are kept.
    QImage row = Filled(8, 1);
    row.setPixel(0, 0, kRed);
    row.setPixel(3, 0, kRed);
    row.setPixel(4, 0, kRed);
    row.setPixel(7, 0, kRed);
    region = RegionFromBitmap(row, kKey, QSize(8, 1));
    EXPECT_EQ(region, QRegion(1, 0, 2, 1) + QRegion(5, 0, 2, 1));
    for (const QRect& r : region) {
        EXPECT_GT(r.width(), 0);
    }
    // A near-red pixel is not the key.
    QImage near = Filled(4, 1);
    near.setPixel(1, 0, qRgb(254, 0, 0));
    EXPECT_EQ(RegionFromBitmap(near, kKey, QSize(4, 1)), QRegion(0, 0, 4, 1));
    EXPECT_EQ(RectCount(RegionFromBitmap(near, kKey, QSize(4, 1))), 1);
    // A client larger than the bitmap loses what lies beyond it.
    EXPECT_EQ(RegionFromBitmap(Filled(5, 5), kKey, QSize(20, 30)), QRegion(0, 0, 5, 5));
}

TEST(BitmapDialogTest, OutlineFollowsTheBitmapOnlyWhenAskedAndDragAnywhereMovesIt) {
    CBitmapDialog dialog(223);
    dialog.resize(290, 520);
    ASSERT_TRUE(dialog.SetBitmap(223));
    EXPECT_TRUE(dialog.mask().isEmpty());  // still the whole window
    dialog.regionFromBitmap = TRUE;
    dialog.keyColor = 255;
    dialog.UpdateWindowRegion();
    EXPECT_FALSE(dialog.mask().contains(QPoint(0, 0)));  // rounded corner cut away
    EXPECT_TRUE(dialog.mask().contains(QPoint(145, 260)));
    EXPECT_FALSE(dialog.SetBitmap(9999));  // missing: keeps the old picture and outline
    EXPECT_FALSE(dialog.mask().contains(QPoint(0, 0)));

    dialog.dragAnywhere = TRUE;
    dialog.move(100, 100);
    dialog.show();
    QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(150, 300));
    EXPECT_TRUE(dialog.IsMovingWindow());
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(150, 300));
    EXPECT_FALSE(dialog.IsMovingWindow());

    // Pressed, moved with the button held, released: the window went along by the same amount.
    const QPoint start = dialog.pos();
    QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(150, 300));
    const QPoint to(190, 270);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(dialog.mapToGlobal(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(190, 270));
    EXPECT_EQ(dialog.pos(), start + QPoint(40, -30));
    EXPECT_FALSE(dialog.IsMovingWindow());
}

TEST(BitmapDialogTest, WhatTheKeyCutsAwayIsNeverPainted) {
    // On its own and as a child over a green parent: no key-coloured pixel in either grab, the
    // parent shows through the cut corner, the inside shows the bitmap.
    QImage picture = Filled(40, 30);
    for (int x = 0; x < 4; ++x) {
        picture.setPixel(x, 0, kRed);
    }
    picture.setPixel(0, 1, kRed);
    QWidget parent;
    parent.resize(60, 50);
    QPalette green = parent.palette();
    green.setColor(QPalette::Window, Qt::green);
    parent.setPalette(green);
    parent.setAutoFillBackground(true);
    CBitmapDialog top(209);
    CBitmapDialog child(209, &parent);
    for (CBitmapDialog* dialog : {&top, &child}) {
        dialog->resize(40, 30);
        dialog->regionFromBitmap = TRUE;
        dialog->keyColor = kKey;
        ASSERT_TRUE(dialog->SetBitmapImage(picture));
    }
    child.setWindowFlags(Qt::Widget);  // a page inside the parent, as CDialog::Create makes it
    child.move(10, 10);
    child.show();
    const QImage alone = top.grab().toImage();
    EXPECT_EQ(testsupport::KeyColourPixels(alone), 0);
    EXPECT_EQ(alone.pixel(20, 15), qRgb(10, 20, 30));
    const QImage hosted = parent.grab().toImage();
    EXPECT_EQ(testsupport::KeyColourPixels(hosted), 0);
    EXPECT_EQ(hosted.pixel(10, 10), QColor(Qt::green).rgb());
    EXPECT_EQ(hosted.pixel(30, 25), qRgb(10, 20, 30));
}

// A pop-up keeps its background only while it shows: hidden it holds none (its outline stays),
// shown again it paints the same picture. A background given as an image cannot be loaded again,
// so it is kept.
TEST(BitmapDialogTest, APopupHoldsItsBackgroundOnlyWhileItShows) {
    CBitmapDialog popup(223);
    popup.resize(290, 520);
    popup.regionFromBitmap = TRUE;
    popup.keyColor = 255;
    ASSERT_TRUE(popup.SetBitmap(223));
    const QImage loaded = popup.Background();
    const QRegion outline = popup.mask();
    popup.KeepBitmapOnlyWhileShown();
    EXPECT_TRUE(popup.Background().isNull());
    for (int round = 0; round < 2; ++round) {
        popup.show();
        EXPECT_EQ(popup.Background(), loaded);
        EXPECT_EQ(popup.grab().toImage().pixel(145, 260), loaded.pixel(145, 260));
        popup.hide();
        EXPECT_TRUE(popup.Background().isNull());
        EXPECT_EQ(popup.mask(), outline);
    }

    CBitmapDialog own(209);
    ASSERT_TRUE(own.SetBitmapImage(Filled(40, 30)));
    own.KeepBitmapOnlyWhileShown();
    own.show();
    own.hide();
    EXPECT_FALSE(own.Background().isNull());
}
TEST(BitmapDialogTest, StaticsBecomeTransparentButTrackbarsKeepTheControlColour) {
    CBitmapDialog dialog(209);
    QLabel label(&dialog);
    VSliderCtrl slider(&dialog);
    label.setAutoFillBackground(true);
    EXPECT_TRUE(dialog.OnCtlColor(&label));
    EXPECT_FALSE(label.autoFillBackground());
    EXPECT_FALSE(dialog.OnCtlColor(&slider));
    EXPECT_TRUE(slider.autoFillBackground());
    dialog.transparentStatics = FALSE;
    label.setAutoFillBackground(true);
    EXPECT_FALSE(dialog.OnCtlColor(&label));
    EXPECT_TRUE(label.autoFillBackground());
}

TEST(ExDialogTest, TheTitleBandDragsAndTheTopCornersAreRounded) {
    struct Case {
        int y;
        bool drags;
    };
    for (const Case c : {Case{25, true}, Case{26, false}, Case{0, true}, Case{100, false}}) {
        CExDialog dialog(215);
        dialog.resize(300, 200);
        dialog.Create();
        ASSERT_EQ(dialog.TitleBandHeight(), 26);
        QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(100, c.y));
        EXPECT_EQ(dialog.IsMovingWindow(), c.drags) << "y = " << c.y;
        QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(100, c.y));
    }
    const QRegion corners = CExDialog::RoundedTopRegion(QSize(300, 200));
    for (QPoint gone :
         {QPoint(0, 0), QPoint(0, 1), QPoint(1, 0), QPoint(298, 0), QPoint(299, 0), QPoint(299, 1)}) {
        EXPECT_FALSE(corners.contains(gone)) << gone.x() << "," << gone.y();
    }
    for (QPoint kept :
         {QPoint(1, 1), QPoint(2, 0), QPoint(297, 0), QPoint(298, 1), QPoint(0, 2), QPoint(299, 199)}) {
        EXPECT_TRUE(corners.contains(kept)) << kept.x() << "," << kept.y();
    }
}

TEST(QVBitmapTest, OnlyExactlyTheKeyColourIsTransparentAndAlignmentMayGoNegative) {
    CQVBitmap bitmap;
    QImage picture = Filled(4, 2, qRgb(255, 255, 255));
    picture.setPixel(1, 0, qRgb(254, 255, 255));  // near white stays
    bitmap.SetImage(picture);
    QImage target = Filled(4, 2, qRgb(0, 128, 0));
    {
        QPainter p(&target);
        bitmap.DrawTransparent(p, 0, 0, 0xFFFFFF);
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(0, 128, 0));
    EXPECT_EQ(target.pixel(1, 0), qRgb(254, 255, 255));

    CQVBitmap wide;
    wide.SetImage(Filled(30, 10, qRgb(1, 2, 3)));
    QImage box = Filled(20, 20, qRgb(9, 9, 9));
    {
        QPainter p(&box);
        wide.DrawTransparentAligned(p, 0, 0, 20, 20, 0xFFFFFF, 1 | 4);
    }
    // x = (20 - 30) / 2 = -5: clipped on both sides; y = 5.
    EXPECT_EQ(box.pixel(0, 5), qRgb(1, 2, 3));
    EXPECT_EQ(box.pixel(19, 14), qRgb(1, 2, 3));
    EXPECT_EQ(box.pixel(0, 4), qRgb(9, 9, 9));
    EXPECT_EQ(box.pixel(0, 15), qRgb(9, 9, 9));
}

TEST(DrawingTest, GreyIsLuminanceWithAlphaKeptAndMemDcOverPdfDrawsDirectly) {
    QImage colour(1, 1, QImage::Format_ARGB32);
    colour.setPixel(0, 0, qRgba(200, 100, 50, 128));
    const QRgb grey = GreyImage(colour).pixel(0, 0);
    const int l = static_cast<int>(0.3 * 200 + 0.59 * 100 + 0.11 * 50 + 0.5);
    EXPECT_EQ(qRed(grey), l);
    EXPECT_EQ(qGreen(grey), l);
    EXPECT_EQ(qAlpha(grey), 128);

    QImage screen = Filled(10, 10, qRgb(0, 0, 0));
    {
        QPainter p(&screen);
        CMemDC mem(p, QRect(2, 2, 4, 4));
        EXPECT_TRUE(mem.DrawsInMemory());
        mem.dc().fillRect(QRect(2, 2, 2, 2), Qt::white);
        EXPECT_EQ(screen.pixel(2, 2), qRgb(0, 0, 0));  // nothing reaches the target before the end
    }
    EXPECT_EQ(screen.pixel(2, 2), qRgb(255, 255, 255));
    EXPECT_EQ(screen.pixel(4, 4), qRgb(0, 0, 0));

    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    QPainter printing(&writer);
    CMemDC direct(printing);
    EXPECT_FALSE(direct.DrawsInMemory());
    EXPECT_EQ(&direct.dc(), &printing);
}

}  // namespace
