// How a hidden top-level window comes up when it is shown again: at its normal size or minimised.
//
// The window system keeps this apart from the window's state. On X11 Qt's minimise marks the
// window "start iconic" (WM_HINTS), and only Qt's own restore clears the mark: a window that the
// window manager restored (its taskbar, its window list, a click on the tray host's entry) keeps
// it, so hidden and shown again later it comes up minimised. Elsewhere nothing is kept.
#pragma once

class QWidget;

// Marks `window` (a top-level window with a native window) to come up minimised or not at its
// next show from hidden: a window calls it when it leaves the minimised state, and before it shows
// itself minimised. Does nothing on a platform without such a mark.
void SetStartsMinimised(QWidget& window, bool minimised);
