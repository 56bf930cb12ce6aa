// Windows that open beside the main window without docking keep clear of the windows the user has
// open, relative to where the main window is now; message boxes centre over their window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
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

// A window that opens by itself (the community page two minutes after the login) on the screens
// users have, with the main window where the login put it (centred) or where the user moved it.
struct UnaskedCase {
    const char* name;
    QRect screen;
    QRect main;
    std::vector<DockedFollower> docked;
    std::vector<QRect> open;  // other windows, which stay where they are
    bool mayMoveMain;
    std::optional<UnaskedPlacement> expected;
};

const QRect k1024(0, 0, 1024, 768);
const QRect k800(0, 0, 800, 800);

const UnaskedCase kUnaskedCases[] = {
    // No room either side of a centred main window: it moves over by the least amount, as for a
    // docked window, and the page takes the room it leaves.
    {"1280, centred",
     kScreen,
     QRect(495, 60, 290, 680),
     {},
     {},
     true,
     UnaskedPlacement{{391, 60}, {683, 60}}},
    {"1024, centred", k1024, QRect(367, 44, 290, 680), {}, {}, true, UnaskedPlacement{{135, 44}, {427, 44}}},
    // At either edge there is room beside it: nothing moves.
    {"1280, left edge", kScreen, QRect(0, 60, 290, 680), {}, {}, true, UnaskedPlacement{{0, 60}, {292, 60}}},
    {"1280, right edge",
     kScreen,
     QRect(990, 60, 290, 680),
     {},
     {},
     true,
     UnaskedPlacement{{990, 60}, {391, 60}}},
    {"1024, left edge", k1024, QRect(0, 44, 290, 680), {}, {}, true, UnaskedPlacement{{0, 44}, {292, 44}}},
    {"1024, right edge",
     k1024,
     QRect(734, 44, 290, 680),
     {},
     {},
     true,
     UnaskedPlacement{{734, 44}, {135, 44}}},
    // In a call the main window stays where the user reaches for its hang-up button: the page waits.
    {"1280, centred, in a call", kScreen, QRect(495, 60, 290, 680), {}, {}, false, std::nullopt},
    {"1024, right edge, in a call",
     k1024,
     QRect(734, 44, 290, 680),
     {},
     {},
     false,
     UnaskedPlacement{{734, 44}, {135, 44}}},
    // A screen narrower than the two side by side: no place, the page waits.
    {"800, centred", k800, QRect(255, 60, 290, 680), {}, {}, true, std::nullopt},
    // A chat docked on the right goes with the main window; the room is on the left.
    {"1280, centred with a chat",
     kScreen,
     QRect(495, 60, 290, 680),
     {DockedFollower{QRect(787, 60, 288, 600), 0}},
     {},
     true,
     UnaskedPlacement{{599, 60}, {0, 60}}},
    // Moving over would bring the main window over a friend's profile beside it: the page waits.
    {"1280, centred beside a profile",
     kScreen,
     QRect(495, 60, 290, 680),
     {},
     {QRect(300, 100, 150, 200)},
     true,
     std::nullopt},
};

TEST(ClearPlacement, AWindowOpeningByItselfMakesRoomBesideTheMainWindowOrWaits) {
    for (const UnaskedCase& c : kUnaskedCases) {
        SCOPED_TRACE(c.name);
        const std::optional<UnaskedPlacement> place =
            PlaceUnasked(c.screen, c.main, kCommunity, c.open, c.docked, 2, c.mayMoveMain);
        ASSERT_EQ(place.has_value(), c.expected.has_value())
            << (place ? "placed at " + std::to_string(place->window.x()) + "," +
                            std::to_string(place->window.y())
                      : std::string("waits"));
        if (!place) {
            continue;
        }
        EXPECT_EQ(place->main, c.expected->main);
        EXPECT_EQ(place->window, c.expected->window);
        const QRect main(place->main, c.main.size());
        const QRect page(place->window, kCommunity);
        EXPECT_TRUE(c.screen.contains(main));
        EXPECT_TRUE(c.screen.contains(page));
        EXPECT_FALSE(page.intersects(main)) << "the page covers the main window";
        for (const QRect& open : c.open) {
            EXPECT_FALSE(page.intersects(open));
        }
        for (const DockedFollower& docked : c.docked) {
            const QRect moved = docked.frame.translated(place->main - c.main.topLeft());
            EXPECT_FALSE(page.intersects(moved)) << "the page covers a docked window";
        }
    }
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
    // either). Asked for: centred on the screen, where the user sees it, and the main window stays
    // where the user put it. By itself: never over the main window, which moves over for it as for
    // a docked window; with another window in the way besides, it waits. Never minimised.
    main.resize(290, 700);
    QWidget other;  // a window of its own over most of the screen (a friend's profile, say)
    other.setGeometry(50, 150, 700, 640);
    struct NoRoomCase {
        const char* name;
        bool otherOpen;     // the other window shows besides
        bool wasMinimised;  // left minimised before (by an earlier run of the program's rule)
        bool asked;         // the user asked for it (the dial box's "show", the tray menu)
    };
    const NoRoomCase noRoom[] = {
        {"only a centred main window, unasked", false, false, false},
        {"only a centred main window, asked", false, false, true},
        {"another window besides, unasked", true, false, false},
        {"another window besides, asked", true, false, true},
        {"minimised before, asked again", false, true, true},
        {"minimised before, by itself again", false, true, false},
    };
    for (const NoRoomCase& c : noRoom) {
        SCOPED_TRACE(c.name);
        page.hide();
        docks.Withdraw(page);
        page.move(0, 0);
        page.setWindowState(c.wasMinimised ? Qt::WindowMinimized : Qt::WindowNoState);
        main.move(255, 60);
        other.setVisible(c.otherOpen);
        docks.ShowBeside(page, c.asked);
        const QRect screen = main.screen()->availableGeometry();
        if (c.asked) {
            EXPECT_TRUE(page.isVisible());
            EXPECT_EQ(main.pos(), QPoint(255, 60)) << "the main window is not moved";
            EXPECT_EQ(page.frameGeometry().center(), screen.center()) << "at " << page.x() << "," << page.y();
        } else if (c.otherOpen) {
            EXPECT_FALSE(page.isVisible()) << "it waits";
            EXPECT_EQ(main.pos(), QPoint(255, 60)) << "the main window is not moved";
        } else {
            EXPECT_TRUE(page.isVisible());
            EXPECT_FALSE(page.frameGeometry().intersects(main.frameGeometry()))
                << "at " << page.x() << "," << page.y() << ", the main window at " << main.x() << ","
                << main.y();
            EXPECT_TRUE(screen.contains(main.frameGeometry()));
            EXPECT_TRUE(screen.contains(page.frameGeometry()));
        }
        EXPECT_FALSE(page.windowState() & Qt::WindowMinimized);
    }
    page.hide();
    docks.Withdraw(page);
    other.hide();
    main.resize(290, 500);

    // Asked again while it shows where the user moved it: it stays there and comes to the front.
    page.show();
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

// The community page opens by itself two minutes after the login, maybe in a call: the hang-up
// button stays where it is and uncovered until the call ends, and a box keeps its window. Then the
// page comes beside the main window, which makes room for it. The user's "hide" meanwhile stands.
TEST(ClearPlacement, AWindowOpeningByItselfLeavesTheHangUpButtonToTheUser) {
    // The offscreen screen is 800 x 800: a centred main window leaves no room beside it. Both are
    // skinned windows without a frame.
    QWidget main(nullptr, Qt::Window | Qt::FramelessWindowHint);
    main.setGeometry(255, 60, 290, 700);
    QPushButton hangUp(&main);
    hangUp.setGeometry(174, 289, 64, 34);
    main.show();
    DockedWindows docks(main);
    bool inCall = true;
    docks.SetMayMakeRoom([&] { return !inCall; });
    QWidget page(nullptr, Qt::Window | Qt::FramelessWindowHint);
    page.resize(300, 200);
    const QRect button(hangUp.mapToGlobal(QPoint(0, 0)), hangUp.size());
    const auto clickable = [&] {
        return main.pos() == QPoint(255, 60) &&
               !(page.isVisible() && page.frameGeometry().intersects(button));
    };
    const auto besideMain = [&] {
        return page.isVisible() && !page.frameGeometry().intersects(main.frameGeometry()) &&
               main.screen()->availableGeometry().contains(page.frameGeometry());
    };

    docks.ShowBeside(page, false);
    EXPECT_TRUE(clickable()) << "page at " << page.x() << "," << page.y();
    EXPECT_FALSE(page.isVisible()) << "it waits for the call to end";
    QTest::qWait(2500);  // tried again meanwhile, the call still on
    EXPECT_TRUE(clickable());
    inCall = false;
    EXPECT_TRUE(QTest::qWaitFor(besideMain, 15000)) << "page at " << page.x() << "," << page.y();

    // A box open over the main window: the page waits for it to close.
    page.hide();
    main.move(255, 60);
    QWidget box;
    box.setWindowModality(Qt::ApplicationModal);
    box.setGeometry(300, 300, 200, 100);
    box.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &box);
    docks.ShowBeside(page, false);
    EXPECT_FALSE(page.isVisible());
    EXPECT_EQ(main.pos(), QPoint(255, 60)) << "the main window left its box";
    box.hide();
    EXPECT_TRUE(QTest::qWaitFor(besideMain, 15000)) << "page at " << page.x() << "," << page.y();

    // Hidden by the user ("hide") while it waits: it does not come by itself later.
    page.hide();
    main.move(255, 60);
    inCall = true;
    docks.ShowBeside(page, false);
    docks.Withdraw(page);
    inCall = false;
    QTest::qWait(2500);
    EXPECT_FALSE(page.isVisible());
    main.hide();
    main.show();
    docks.ShowWithMain();
    EXPECT_FALSE(page.isVisible());
}

}  // namespace
