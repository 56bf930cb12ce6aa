// Where a window that opens beside the main window without being docked (the suggestions, the
// community page) goes: somewhere on the work area that covers none of the windows the user has
// open (the main window, a docked chat, a modal dialog). Screen coordinates, frame rectangles.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

// Tries, in this order, beside the main window (its right side, then its left), beside each
// window of `keepClear` (right, then left), then the work area's four corners; each place is
// pulled inside the work area first. The first that meets none of `main` and `keepClear` wins;
// nullopt when there is none (the screen is too full). `gap`: pixels kept from a neighbour.
std::optional<QPoint> PlaceClear(const QRect& workArea, const QRect& main, const QSize& size,
                                 const std::vector<QRect>& keepClear, int gap);

// A window docked to the main window (a chat, the SMS page): it goes wherever the main window goes.
struct DockedFollower {
    QRect frame;  // where it is now
    int topOffset = 0;
};

// Where a window that opens by itself goes, and where the main window goes for it.
struct UnaskedPlacement {
    QPoint main;    // the main window's top-left corner (unchanged unless it makes room)
    QPoint window;  // the window's top-left corner
};

// A window that opens by itself never covers the main window: a clear place as PlaceClear finds it;
// without one, and when `mayMoveMain` (not while the user works in the main window, in a call),
// the main window makes room by moving over as it does for a docked window, its docked
// `followers` going with it (placed beside it again as PlaceDocked places them), when that leaves
// a clear place and brings neither the main window nor a follower over a window of `keepClear` it
// did not meet before. nullopt when there is no such place: the window waits.
std::optional<UnaskedPlacement> PlaceUnasked(const QRect& workArea, const QRect& main, const QSize& size,
                                             const std::vector<QRect>& keepClear,
                                             const std::vector<DockedFollower>& followers, int gap,
                                             bool mayMoveMain);

// The top-left corner of a `size` window centred over `owner`, kept inside the work area.
QPoint CentreOver(const QRect& workArea, const QRect& owner, const QSize& size);
