// Image and bitmap buttons: clicks (double clicks count twice), hover pictures, missing pictures,
// the rendered-once pictures of CGdipButton, the key colour and centring of CQVButton.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>

#include "UiTestSupport.h"
#include "ui/CGdipButton.h"
#include "ui/CPngButton.h"
#include "ui/CQVButton.h"
#include "ui/SharedResources.h"

namespace {

// Sends enter and leave events straight to the widget, so the hover state changes without a real
// cursor. The point (2, 2) lies inside the smallest button tested here (25 x 20).
void Hover(QWidget& w, bool in) {
    if (in) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(&w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&w, &leave);
    }
}

// What the system delivers for a double click: press, release, double-click press, release.
void DoubleClick(QWidget& w) {
    // The local point and the global point name the same spot. The global one is mapped from the
    // widget, so the two stay consistent wherever the dialog was placed.
    const QPointF at(3, 3);
    const QPointF global = w.mapToGlobal(QPoint(3, 3));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // Each release reports no button still held, while the press and the double-click press
        // report the left button as held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, global, Qt::LeftButton, held, {});
        QCoreApplication::sendEvent(&w, &event);
    }
}

// The dialog is resized and shown before any button is created on it. Its messages list is what
// the tests clear, and Of(WM_COMMAND) is what they read the button notifications from.
struct Fixture {
    RecordingDialog dialog;
    Fixture() {
        dialog.resize(200, 100);
        dialog.show();
    }
};

TEST(ButtonsTest, ADoubleClickIsTwoClicksForEveryPaintedButton) {
    Fixture f;
    CGdipButton gdip;
    gdip.CreateControl(&f.dialog, 1, QRect(0, 0, 25, 20));
    gdip.LoadStdImage(3006, SkinModule());
    CPngButton png;
    png.CreateControl(&f.dialog, 2, QRect(30, 0, 25, 20));
    png.SetImages(3003, 3004, 3004, SkinModule());
    CQVButton qv;
    qv.CreateControl(&f.dialog, 3, QRect(60, 0, 110, 32));
    qv.SetBitmaps(SkinModule(), 2510, 2511, 2512, 0);
    for (CButton* b : std::initializer_list<CButton*>{&gdip, &png, &qv}) {
        // Cleared for each button, so the count below belongs to that button alone.
        f.dialog.messages.clear();
        DoubleClick(*b);
        const auto commands = f.dialog.Of(WM_COMMAND);
        // Two commands: the first press and release give one, and the double-click press with its
        // release gives the second. A button that ignored the double-click event would report only
        // 1.
        ASSERT_EQ(commands.size(), 2u) << "button " << b->GetDlgCtrlID();
        // The low word of wParam in the last command must be the button's own control ID.
        EXPECT_EQ(LOWORD(commands[1].wParam), b->GetDlgCtrlID());
    }
}

TEST(ButtonsTest, PngButtonShowsOnlyTheBackgroundWhileHoveredWhenItsHoverPictureIsMissing) {
    Fixture f;
    CPngButton png;
    png.CreateControl(&f.dialog, 1004, QRect(0, 0, 25, 20));
    png.SetImages(3006, 99999, 3007, SkinModule());
    // grab() paints the button, and CurrentPicture reports what that last paint chose; that is why
    // every check below follows a grab.
    png.grab();
    EXPECT_EQ(png.CurrentPicture(), CPngButton::Picture::Normal);
    Hover(png, true);
    png.grab();
    EXPECT_EQ(png.CurrentPicture(), CPngButton::Picture::None);
    Hover(png, false);
    png.grab();
    EXPECT_EQ(png.CurrentPicture(), CPngButton::Picture::Normal);
}

TEST(ButtonsTest, GdipButtonRendersOnceAndPicksItsPictureByState) {
    Fixture f;
    CGdipButton button;
    button.CreateControl(&f.dialog, 1004, QRect(0, 0, 25, 20));
    button.grab();
    EXPECT_FALSE(button.IsRendered());  // no image holder: never rendered, paints nothing
    ASSERT_TRUE(button.LoadStdImage(3006, SkinModule()));
    button.grab();
    EXPECT_TRUE(button.IsRendered());
    EXPECT_EQ(button.CurrentPicture(), CGdipButton::Picture::Normal);
    // With one standard image loaded, the pressed state reuses the normal picture.
    EXPECT_EQ(button.PictureImage(CGdipButton::Picture::Pressed),
              button.PictureImage(CGdipButton::Picture::Normal));
    Hover(button, true);
    button.grab();
    EXPECT_EQ(button.CurrentPicture(), CGdipButton::Picture::Hover);
    EXPECT_FALSE(button.HasToolTip());  // empty tooltip text: no tooltip however often hovered
    Hover(button, false);
    // Leaving and entering again still gives no tooltip while the text is empty.
    Hover(button, true);
    EXPECT_FALSE(button.HasToolTip());
    button.SetToolTipText("关闭");
    // The first hover after the text is set creates the tooltip.
    Hover(button, true);
    EXPECT_TRUE(button.HasToolTip());
    button.EnableWindow(false);
    button.grab();
    EXPECT_EQ(button.CurrentPicture(), CGdipButton::Picture::Disabled);
    // A missing picture: rendered from the background alone.
    CGdipButton missing;
    missing.CreateControl(&f.dialog, 1005, QRect(30, 0, 25, 20));
    // LoadStdImage reports false for a missing picture, but painting still completes.
    EXPECT_FALSE(missing.LoadStdImage(99999, SkinModule()));
    missing.grab();
    EXPECT_TRUE(missing.IsRendered());
}

TEST(ButtonsTest, HoverBrighteningClampsWhiteAndLiftsBlackByFivePercent) {
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 255, 255, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 200));
    // Black lifted by five percent of 255 (12.75) is expected as 13. White would pass 255 and
    // stays at 255. Alpha 200 is left unchanged.
    const QImage hover = CGdipButton::HoverImage(image);
    EXPECT_EQ(hover.pixel(0, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(qRed(hover.pixel(1, 0)), 13);
    EXPECT_EQ(qBlue(hover.pixel(1, 0)), 13);
    EXPECT_EQ(qAlpha(hover.pixel(1, 0)), 200);
}

TEST(ButtonsTest, QvButtonCentresItsBitmapAndShowsTheBackgroundThroughTheKey) {
    Fixture f;
    CQVButton button;
    button.CreateControl(&f.dialog, 1038, QRect(0, 0, 60, 20));  // narrower than the 110 x 32 bitmap
    button.SetBitmaps(SkinModule(), 2510, 2511, 2512, 0);
    button.grab();
    EXPECT_EQ(button.CurrentPicture(), CQVButton::Picture::Normal);
    // Text rectangle is 2..58 (56 wide): x = 2 + (56 - 110) / 2 = -25; y = (20 - 32) / 2 = -6.
    EXPECT_EQ(button.BitmapOrigin(), QPoint(-25, -6));
    Hover(button, true);
    button.grab();
    EXPECT_EQ(button.CurrentPicture(), CQVButton::Picture::Hover);
    button.EnableWindow(false);
    button.grab();
    // For a disabled QV button, CurrentPicture reports Pressed.
    EXPECT_EQ(button.CurrentPicture(), CQVButton::Picture::Pressed);

    // White key: exactly-white pixels show the background handed over, others do not.
    CQVButton speaker;
    speaker.CreateControl(&f.dialog, 1081, QRect(0, 40, 24, 24));
    // The last argument is the key colour, white here; the other QV buttons in this file pass 0.
    speaker.SetBitmaps(SkinModule(), 2516, 2517, 2518, 0xFFFFFF);
    QPixmap parent(200, 100);
    parent.fill(QColor(0, 200, 0));
    // The background is handed over as a plain green fill, so each key pixel has one known colour
    // to compare against.
    speaker.CaptureParentBackground(parent);
    const QImage shown = speaker.grab().toImage();
    const QImage bitmap = SkinModule().LoadBitmap(2516);
    int keyPixels = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            // The mask drops the alpha byte; only pixels that are exactly white in RGB count as
            // key.
            if ((bitmap.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) {
                ++keyPixels;
                EXPECT_EQ(shown.pixel(x, y) & 0xFFFFFF, qRgb(0, 200, 0) & 0xFFFFFF);
            } else {
                EXPECT_EQ(shown.pixel(x, y), bitmap.pixel(x, y));
            }
        }
    }
    // Guards against a bitmap with few key pixels, which would make the loop above prove little.
    EXPECT_GT(keyPixels, 100);
}

TEST(ButtonsTest, QvButtonKeepsThePushedLookInStepWithTheCursorWhileTheButtonIsHeld) {
    Fixture f;
    CQVButton button;
    button.CreateControl(&f.dialog, 1038, QRect(10, 10, 110, 32));
    button.SetBitmaps(SkinModule(), 2510, 2511, 2512, 0);
    // (5, 5) lies inside the 110 x 32 button.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(button.isDown());
    QTest::mouseMove(&button, QPoint(150, 70));
    // A move reporting the left button held, at a point outside the button, must clear the pushed
    // state.
    QMouseEvent away(QEvent::MouseMove, QPointF(150, 70), QPointF(150, 70), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&button, &away);
    EXPECT_FALSE(button.isDown());
    // Back at (5, 5) with the button still held, the pushed look returns.
    QMouseEvent back(QEvent::MouseMove, QPointF(5, 5), QPointF(15, 15), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&button, &back);
    EXPECT_TRUE(button.isDown());
    button.grab();
    EXPECT_EQ(button.CurrentPicture(), CQVButton::Picture::Pressed);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    // Only the final release inside gives a command; leaving and returning while held adds none.
    EXPECT_EQ(f.dialog.Of(WM_COMMAND).size(), 1u);
}

}  // namespace
