// Web replies reach the account windows on the web worker; each window copies what it needs there
// and has the change run on the UI thread through the program's one way into it (the core's
// mailbox), dropped when the window is gone before it runs.
#pragma once

#include <QObject>
#include <functional>

class HttpRsp;

// The reply carried by a receiver notification, or null for any other kind.
const HttpRsp* ReplyOf(int kind, void* data);

// Hands a task to the UI thread (the core's mailbox); set by the owner of the account windows,
// cleared (null) when it goes.
using WindowThreadPost = std::function<void(std::function<void()> task)>;
void SetWindowThreadPost(WindowThreadPost post);

// Runs `work` on the window's thread later, unless the window is gone by then. Any thread, while
// the window exists.
void RunOnWindowThread(QObject* window, std::function<void()> work);
