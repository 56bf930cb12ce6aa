// Where the main window's pop-ups go and when the pointer has left them (screen coordinates).
#pragma once

#include <QPoint>
#include <QRect>

// The account pop-up: left of the main window with a 2-pixel gap, or right of it when that would
// put its left edge at 20 or less; its top at `top`.
QPoint AccountPopupPosition(const QRect& mainWindow, const QSize& popup, int top);
// The weather pop-up: its left edge 2 pixels left of the main window's right edge, 30 pixels
// below its top; on the left side instead when it would pass the work area's right edge.
QPoint WeatherPopupPosition(const QRect& mainWindow, const QSize& popup, const QRect& workArea);
// The low-balance notice takes the rectangle of the main window's notice area.
QRect NoticePlacement(const QRect& noticeArea);
// True when the pointer is still over the pop-up: inside its rectangle with the right and bottom
// edges moved in by 3 pixels (a leave towards one of its own controls).
bool PointerStillInside(const QRect& popup, const QPoint& pointer);
