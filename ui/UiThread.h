// Debug builds: a window's entry point checks that it runs on the UI thread, the thread that owns
// the widgets and drains the core's mailbox. Release builds check nothing.
#pragma once

// `where` names the entry point in the message. Without an application object (a test of a
// window's logic before Qt starts) any thread passes.
void CheckUiThread(const char* where);
