// Where a window docked beside the main window goes (the chat, SMS and tools windows), and where
// the main window must go so that both stay on the screen. Screen coordinates, frame rectangles.
//
// The docked window takes the main window's right side, else its left side; when neither side
// has room, the main window moves over by the least amount that gives the docked window room
// (on the right when that is the shorter move); on a screen narrower than the two together the
// docked window overlaps the main window, inside the work area. Vertically the docked window
// starts at the main window's top (plus an offset), kept inside the work area.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

struct DockPlacement {
    QPoint main;    // the main window's new top-left corner (unchanged when it need not move)
    QPoint docked;  // the docked window's top-left corner
    bool mainMoved = false;
};

// `gap`: pixels between the two windows; `topOffset`: the docked window's top below the main
// window's top. With `mayMoveMain` false (the user is moving the main window) the main window
// stays where it is and the docked window keeps to the screen as well as it can.
DockPlacement PlaceDocked(const QRect& workArea, const QRect& mainFrame, const QSize& docked, int gap,
                          int topOffset = 0, bool mayMoveMain = true);

// Keeps [start, start + length) inside [low, high) where it fits, at `low` where it does not.
int KeepInside(int start, int length, int low, int high);
