// Handing copied reply data to the windows' thread.
#include "account/ReplyHandOver.h"

#include <QPointer>
#include <mutex>

#include "app/Log.h"
#include "app/MsgTrigger.h"

namespace {

// Guards g_post: the windows' owner sets and clears it while other threads post.
std::mutex g_postLock;
WindowThreadPost g_post;

}  // namespace

// Only e_response data is a TriggerEvent.
const HttpRsp* ReplyOf(int kind, void* data) {
    if (kind != e_response || !data) {
        return nullptr;
    }
    return static_cast<TriggerEvent*>(data)->response;
}

void SetWindowThreadPost(WindowThreadPost post) {
    std::lock_guard<std::mutex> hold(g_postLock);
    g_post = std::move(post);
}

void RunOnWindowThread(QObject* window, std::function<void()> work) {
    // The post is copied under the lock and called after the lock is released, so it never runs
    // while holding g_postLock.
    WindowThreadPost post;
    {
        std::lock_guard<std::mutex> hold(g_postLock);
        post = g_post;
    }
    if (!post) {
        LogError("RunOnWindowThread()", "no way into the UI thread: a window update is dropped");
        return;
    }
    // The QPointer turns null when the window is destroyed, so the queued work is skipped.
    post([guard = QPointer<QObject>(window), work = std::move(work)] {
        if (guard) {
            work();
        }
    });
}
