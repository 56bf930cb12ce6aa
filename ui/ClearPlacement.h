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

// The top-left corner of a `size` window centred over `owner`, kept inside the work area.
QPoint CentreOver(const QRect& workArea, const QRect& owner, const QSize& size);
