// Docking beside the main window keeps both windows on the screen.
#include <gtest/gtest.h>

#include <QWidget>

#include "ui/DockPlacement.h"
#include "ui/ShowWithoutFocus.h"

namespace {

struct DockCase {
    const char* name;
    QRect workArea;
    QRect main;
    QSize docked;
    bool mayMoveMain;
    QPoint expectMain;
    QPoint expectDocked;
};

// A 290 x 680 main window, the chat (576 px), SMS (585 px) and tools (597 px) windows.
const QRect kScreen1280(0, 0, 1280, 800);
const QRect kScreen1366(0, 0, 1366, 768);
const QRect kCentred1280(495, 60, 290, 680);
const QRect kCentred1366(538, 44, 290, 680);

const DockCase kCases[] = {
    // Room on the right: the docked window goes there and the main window stays.
    {"right side free", kScreen1280, QRect(100, 60, 290, 680), QSize(576, 400), true, QPoint(100, 60),
     QPoint(392, 60)},
    // No room on the right, room on the left.
    {"left side free", kScreen1280, QRect(900, 60, 290, 680), QSize(576, 400), true, QPoint(900, 60),
     QPoint(322, 60)},
    // A centred main window on 1280 or 1366 pixels has room on neither side: it moves over by the
    // least amount (to the left; the docked window on its right, its right edge on the screen's).
    {"chat, centred on 1280", kScreen1280, kCentred1280, QSize(576, 400), true, QPoint(412, 60),
     QPoint(704, 60)},
    {"sms, centred on 1280", kScreen1280, kCentred1280, QSize(585, 463), true, QPoint(403, 60),
     QPoint(695, 60)},
    {"tools, centred on 1280", kScreen1280, kCentred1280, QSize(597, 452), true, QPoint(391, 60),
     QPoint(683, 60)},
    {"chat, centred on 1366", kScreen1366, kCentred1366, QSize(576, 400), true, QPoint(498, 44),
     QPoint(790, 44)},
    {"sms, centred on 1366", kScreen1366, kCentred1366, QSize(585, 463), true, QPoint(489, 44),
     QPoint(781, 44)},
    // Nearer the left edge: moving right is the shorter way; the docked window goes on the left.
    {"shorter move to the right", kScreen1280, QRect(560, 60, 290, 680), QSize(600, 400), true,
     QPoint(602, 60), QPoint(0, 60)},
    // While the user moves the main window it stays put; the docked window keeps to the screen.
    {"main window being moved", kScreen1280, kCentred1280, QSize(576, 400), false, QPoint(495, 60),
     QPoint(704, 60)},
    // A screen narrower than both: the docked window stays inside it, over the main window.
    {"screen too narrow", QRect(0, 0, 800, 600), QRect(255, 0, 290, 600), QSize(576, 400), true,
     QPoint(255, 0), QPoint(224, 0)},
    // Low on the screen: the docked window is lifted into the work area; a main window that
    // hangs below the work area is lifted too.
    {"bottom kept", kScreen1280, QRect(100, 500, 290, 680), QSize(576, 400), true, QPoint(100, 120),
     QPoint(392, 120)},
    {"bottom kept while moving", kScreen1280, QRect(100, 500, 290, 680), QSize(576, 400), false,
     QPoint(100, 500), QPoint(392, 400)},
    // A work area that does not start at the origin (a panel on the left and at the top).
    {"offset work area", QRect(60, 30, 1220, 770), QRect(500, 40, 290, 680), QSize(576, 400), true,
     QPoint(412, 40), QPoint(704, 40)},
};

TEST(DockPlacement, DockedWindowsStayOnTheScreen) {
    for (const DockCase& c : kCases) {
        const DockPlacement place = PlaceDocked(c.workArea, c.main, c.docked, 2, 0, c.mayMoveMain);
        EXPECT_EQ(place.main, c.expectMain) << c.name;
        EXPECT_EQ(place.docked, c.expectDocked) << c.name;
        EXPECT_EQ(place.mainMoved, c.expectMain != c.main.topLeft()) << c.name;
        const QRect docked(place.docked, c.docked);
        const QRect main(place.main, c.main.size());
        // Wherever both fit side by side, neither leaves the work area and they do not overlap.
        if (c.main.width() + 2 + c.docked.width() <= c.workArea.width() && c.mayMoveMain) {
            EXPECT_TRUE(c.workArea.contains(docked)) << c.name;
            EXPECT_FALSE(docked.intersects(main)) << c.name;
        }
        EXPECT_GE(docked.left(), c.workArea.left()) << c.name;
        EXPECT_LE(docked.right(), c.workArea.right()) << c.name;
    }
}

TEST(DockPlacement, TopOffsetPlacesTheDockedWindowBelowTheMainWindowsTop) {
    const DockPlacement place = PlaceDocked(kScreen1280, QRect(100, 60, 290, 680), QSize(576, 400), 1, 150);
    EXPECT_EQ(place.docked, QPoint(391, 210));
    EXPECT_FALSE(place.mainMoved);
}

// A window that opens by itself over the main window is moved beside it, so that it never covers
// the main window's controls (a call's hang-up button); one already clear of it stays put.
TEST(ShowWithoutFocus, AnUnaskedWindowIsShownBesideTheWindowItMustNotCover) {
    QWidget main;
    main.setGeometry(255, 100, 290, 400);
    main.show();
    QWidget popup;
    popup.resize(200, 150);
    popup.move(main.geometry().center() - popup.rect().center());
    ShowWithoutFocus(popup, nullptr, &main);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_FALSE(popup.frameGeometry().intersects(main.frameGeometry()))
        << "at " << popup.x() << "," << popup.y();

    QWidget clear;
    clear.setGeometry(0, 0, 100, 100);
    ShowWithoutFocus(clear, nullptr, &main);
    EXPECT_EQ(clear.pos(), QPoint(0, 0));
}

}  // namespace
