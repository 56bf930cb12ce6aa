// Web replies reach the account windows on the web worker; each window copies what it needs there
// and runs the change on the UI thread with a call queued to itself (dropped when the window is
// gone before it runs).
#pragma once

#include <QObject>
#include <functional>

class HttpRsp;

// The reply carried by a receiver notification, or null for any other kind.
const HttpRsp* ReplyOf(int kind, void* data);
// Runs `work` on the window's thread, after the current event.
void RunOnWindowThread(QObject* window, std::function<void()> work);
