// Showing a window that opens by itself (a timer, a server's message), not because the user just
// asked: it must not take the keyboard from the window the user is typing in.
#pragma once

class QWidget;

// Shows and raises `window` without activating it. With `above`, the window becomes a window of
// `above` (the window manager keeps it on top of it, and it goes and comes back with it). With
// `clearOf`, a window that would cover it (its controls: the hang-up button in a call) is moved
// beside it first, as a docked window would be.
void ShowWithoutFocus(QWidget& window, QWidget* above = nullptr, const QWidget* clearOf = nullptr);
// Shows, raises and activates `window`: the user asked for it.
void ShowWithFocus(QWidget& window);
