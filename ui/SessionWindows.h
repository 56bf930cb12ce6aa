// The windows of a logged-in session (the chat, the pages beside the main window, the pop-ups, a
// profile or a search the user has open): when the program falls back to its login dialog they
// close with the main window, rather than standing over the login dialog for a session that is
// gone.
#pragma once

class QWidget;

// Hides every shown window of the program but `main` (which its caller hides itself), `login`
// and the windows that belong to the login dialog (its diagnosis, its message boxes). A modal
// dialog among them ends as cancelled. Tooltips and balloon notices close by themselves.
void CloseSessionWindows(const QWidget& main, const QWidget* login);
