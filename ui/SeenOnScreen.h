// Whether a widget can be seen by the user now, for animations that should run only then.
#pragma once

class QWidget;

// Shown, in a window that is neither hidden nor minimised, and that the window system reports as
// exposed. (A window covered by others still counts as seen where the window system cannot tell.)
bool IsSeenOnScreen(const QWidget& widget);
