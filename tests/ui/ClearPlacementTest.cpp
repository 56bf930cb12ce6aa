// Windows that open beside the main window without docking keep clear of the windows the user has
// open, relative to where the main window is now; message boxes centre over their window.
#include <gtest/gtest.h>

#include <QScreen>
#include <QWidget>

#include "ui/ClearPlacement.h"
#include "ui/DockedWindows.h"

namespace {

const QRect kScreen(0, 0, 1280, 800);
const QSize kSuggestions(480, 360);
const QSize kCommunity(597, 302);

struct ClearCase {
    const char* name;
    QRect main;
    std::vector<QRect> open;
    QSize size;
    std::optional<QPoint> expected;
};

const ClearCase kClearCases[] = {
    // Beside the main window as it is now: its right side, else its left.
    {"right of a main window at the left", QRect(100, 60, 290, 680), {}, kSuggestions, QPoint(392, 60)},
    {"left of a main window at the right", QRect(903, 60, 290, 680), {}, kSuggestions, QPoint(421, 60)},
    // A centred main window leaves 495 px either side: the community page (597 px) fits on neither,
    // so it goes to a corner of the screen... which the main window covers too: no free place.
    {"community beside a centred main window", QRect(495, 60, 290, 680), {}, kCommunity, std::nullopt},
    // The main window moved left by the user: the page fits on its right.
    {"community beside a moved main window", QRect(345, 80, 290, 680), {}, kCommunity, QPoint(637, 80)},
    // A modal profile over the main window: the suggestions go beside the profile instead.
    {"clear of a modal dialog",
     QRect(345, 80, 290, 680),
     {QRect(210, 270, 560, 300)},
     kSuggestions,
     QPoint(772, 270)},
    // A chat docked right of the main window: the page goes left of the main window.
    {"clear of a docked chat",
     QRect(700, 60, 290, 680),
     {QRect(992, 60, 288, 400)},
     kCommunity,
     QPoint(101, 60)},
    // Main window and chat fill the width: nowhere to go without covering one of them.
    {"no room beside main window and chat",
     QRect(412, 60, 290, 680),
     {QRect(704, 60, 576, 460)},
     kCommunity,
     std::nullopt},
    // Beside the main window's top, pulled inside the work area when the main window hangs below.
    {"kept on the screen", QRect(100, 600, 290, 680), {}, kSuggestions, QPoint(392, 440)},
};

TEST(ClearPlacement, AWindowBesideTheMainWindowCoversNoOpenWindow) {
    for (const ClearCase& c : kClearCases) {
        const std::optional<QPoint> at = PlaceClear(kScreen, c.main, c.size, c.open, 2);
        EXPECT_EQ(at, c.expected) << c.name << ": at " << (at ? at->x() : -1) << "," << (at ? at->y() : -1);
        if (at) {
            const QRect place(*at, c.size);
            EXPECT_TRUE(kScreen.contains(place)) << c.name;
            EXPECT_FALSE(place.intersects(c.main)) << c.name;
        }
    }
}

TEST(ClearPlacement, ABoxCentresOverItsOwnerInsideTheScreen) {
    EXPECT_EQ(CentreOver(kScreen, QRect(903, 60, 290, 680), QSize(200, 100)), QPoint(948, 350));
    // An owner at the screen's right edge: the box stays whole on the screen.
    EXPECT_EQ(CentreOver(kScreen, QRect(1100, 700, 290, 680), QSize(400, 120)), QPoint(880, 680));
    // Without a known screen, simply centred.
    EXPECT_EQ(CentreOver(QRect(), QRect(0, 0, 100, 100), QSize(40, 20)), QPoint(30, 40));
}

// The docked-window keeper shows an unasked window where the main window is now (not where it was
// at start-up), hides it with the main window and brings it back beside the main window's new place.
TEST(ClearPlacement, AnUnaskedWindowFollowsTheMainWindowToTheTrayAndBack) {
    // The offscreen screen is 800 x 800.
    QWidget main;
    main.setGeometry(100, 60, 290, 500);
    main.show();
    DockedWindows docks(main);
    EXPECT_EQ(DockedWindows::Of(&main), &docks);
    QWidget page;
    page.resize(300, 200);
    page.move(250, 200);  // a stale place over the main window's later position
    main.move(200, 60);
    docks.ShowBeside(page, false);
    ASSERT_TRUE(page.isVisible());
    EXPECT_FALSE(page.frameGeometry().intersects(main.frameGeometry()))
        << "at " << page.x() << "," << page.y();

    docks.HideWithMain();
    main.hide();
    EXPECT_FALSE(page.isVisible());
    main.move(480, 60);
    main.show();
    docks.ShowWithMain();
    ASSERT_TRUE(page.isVisible());
    EXPECT_FALSE(page.frameGeometry().intersects(main.frameGeometry()))
        << "at " << page.x() << "," << page.y();

    // No free place on the screen (a main window nearly as tall as the screen leaves no corner
    // either), by itself or asked for: centred on the screen, where the user sees it, never
    // minimised, and the main window stays where the user put it.
    main.resize(290, 700);
    QWidget modal;
    modal.setGeometry(50, 150, 700, 640);
    struct NoRoomCase {
        const char* name;
        bool modalOpen;     // a modal dialog over the main window besides
        bool wasMinimised;  // left minimised before (by an earlier run of the program's rule)
        bool asked;         // the user asked for it (the dial box's "show", the tray menu)
    };
    const NoRoomCase noRoom[] = {
        {"only a centred main window, unasked", false, false, false},
        {"only a centred main window, asked", false, false, true},
        {"a modal dialog besides, unasked", true, false, false},
        {"minimised before, asked again", false, true, true},
        {"minimised before, by itself again", false, true, false},
    };
    for (const NoRoomCase& c : noRoom) {
        SCOPED_TRACE(c.name);
        page.hide();
        page.move(0, 0);
        page.setWindowState(c.wasMinimised ? Qt::WindowMinimized : Qt::WindowNoState);
        main.move(255, 60);
        modal.setVisible(c.modalOpen);
        docks.ShowBeside(page, c.asked);
        EXPECT_TRUE(page.isVisible());
        EXPECT_FALSE(page.windowState() & Qt::WindowMinimized);
        EXPECT_EQ(main.pos(), QPoint(255, 60)) << "the main window is not moved";
        const QRect screen = main.screen()->availableGeometry();
        EXPECT_EQ(page.frameGeometry().center(), screen.center()) << "at " << page.x() << "," << page.y();
    }
    modal.hide();
    main.resize(290, 500);

    // Asked again while it shows where the user moved it: it stays there and comes to the front.
    page.move(40, 600);
    docks.ShowBeside(page, true);
    EXPECT_EQ(page.pos(), QPoint(40, 600));
    EXPECT_TRUE(page.isVisible());

    // Opening by itself while the main window is in the tray: it waits for the main window.
    page.hide();
    main.hide();
    docks.ShowBeside(page, false);
    EXPECT_FALSE(page.isVisible());
    main.show();
    docks.ShowWithMain();
    EXPECT_TRUE(page.isVisible());
}

}  // namespace
