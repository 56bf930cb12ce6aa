// Window handles: the table from HWND to live window, and the messages any thread may send through it.
//
// A worker thread holds only handles. PostMessage looks the handle up and posts under the table's
// lock, and a window leaves the table before its Qt object is torn down, so a post either reaches a
// live window (Qt drops it if the window dies before delivery) or reports failure.
#pragma once

#include "ui/WinTypes.h"

class CWnd;
class QWidget;

namespace WindowRegistry {
// UI thread: enters a window and returns its new handle; removes it.
HWND Register(CWnd* window, QWidget* widget);
void Unregister(HWND handle);
// UI thread only: the window of a handle, or null when it is gone.
CWnd* FromHandle(HWND handle);
}  // namespace WindowRegistry

// Any thread. True when the handle names a live window.
bool IsWindow(HWND handle);
// Any thread: queues the message for the window's UI thread; false when the window is gone.
// Messages posted to one window arrive in the order they were posted.
bool PostMessage(HWND handle, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// UI thread only (checked in debug builds): runs the window's handler and returns its result; 0
// when the window is gone. A worker that needs an answer from a window asks through the core's
// mailbox (CoreMailbox::Call), which a cancel or the UI's end releases.
LRESULT SendMessage(HWND handle, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
