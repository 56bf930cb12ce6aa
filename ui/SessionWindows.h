// The windows of a logged-in session (the chat, the pages beside the main window, the pop-ups, a
// profile or a search the user has open, a box or a file dialog raised over them): when the program
// falls back to its login dialog they close with the main window, rather than standing over the
// login dialog for a session that is gone. Only windows that say so are the session's: the program
// has others that must live on (the tray icon's window, the page host's windows, the login dialog's
// own, the about box).
#pragma once

class QWidget;

// Makes `window`, and every window it owns (its message boxes, a dialog opened over it), a window of
// the session. Each session window marks itself when it is made; a page inside the main window
// marks itself for the dialogs it opens.
void MarkSessionWindow(QWidget& window);

// Makes `window` the session's main window. It is not a session window (its caller hides it, and
// the dialogs it owns, such as the about box or the options, outlive the session), but a box raised
// over it asks about the session.
void MarkSessionMainWindow(QWidget& window);

// Whether the session of `mainWindow` (made by MarkSessionMainWindow) runs: from its registration
// until the program falls back to its login dialog. Only while it runs does a box raised over no
// window of ours belong to it.
void SetSessionLive(QWidget& mainWindow, bool live);

// Makes `box`, raised over `owner`, a window of the session when `owner` is one or is the session's
// main window. Raised over no window of ours (the main window minimised or hidden in the tray: a
// timer, a call or the IM network raised it), it belongs to the session while the session runs;
// raised once the fall back has begun, or before the first login, it does not.
void MarkBoxOver(QWidget& box, const QWidget* owner);

// Hides every shown window of the session. A modal dialog among them ends as cancelled. The main
// window is its caller's to hide.
void CloseSessionWindows();
