// Where the main window's hover pop-ups (account and weather) appear beside it. Screen pixels;
// right and bottom edges are exclusive (x + width), as the window rectangles they come from.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The account pop-up: on the left of the main window, 2 pixels off, at the avatar's height;
// when that would put its left edge at 20 or less, on the right of the window instead.
QPoint DockAccountPopup(const QRect& mainWindow, const QSize& popup, int avatarTop);

// The weather pop-up: its left edge 2 pixels left of the main window's right edge, 30 pixels
// below the window's top; when it would pass the work area's right edge, on the left side (its
// right edge 2 pixels left of the window's left edge).
QPoint DockWeatherPopup(const QRect& mainWindow, const QSize& popup, const QRect& workArea);
