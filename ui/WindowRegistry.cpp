// The handle table and the thread-safe message entry points.
#include "ui/WindowRegistry.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>
#include <mutex>
#include <unordered_map>

#include "ui/CWnd.h"
#include "ui/WindowMessageEvent.h"

namespace {

struct Entry {
    CWnd* window;
    QWidget* widget;
};

std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}
std::unordered_map<std::uint64_t, Entry>& Table() {
    static std::unordered_map<std::uint64_t, Entry> table;
    return table;
}
std::uint64_t g_nextHandle = 0x10000;

}  // namespace

namespace WindowRegistry {

HWND Register(CWnd* window, QWidget* widget) {
    std::lock_guard<std::mutex> guard(TableLock());
    const std::uint64_t id = g_nextHandle++;
    Table().emplace(id, Entry{window, widget});
    return static_cast<HWND>(id);
}

void Unregister(HWND handle) {
    std::lock_guard<std::mutex> guard(TableLock());
    Table().erase(static_cast<std::uint64_t>(handle));
}

CWnd* FromHandle(HWND handle) {
    std::lock_guard<std::mutex> guard(TableLock());
    auto it = Table().find(static_cast<std::uint64_t>(handle));
    return it == Table().end() ? nullptr : it->second.window;
}

}  // namespace WindowRegistry

bool IsWindow(HWND handle) {
    std::lock_guard<std::mutex> guard(TableLock());
    return Table().count(static_cast<std::uint64_t>(handle)) != 0;
}

bool PostMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> guard(TableLock());
    auto it = Table().find(static_cast<std::uint64_t>(handle));
    if (it == Table().end()) {
        return false;
    }
    QCoreApplication::postEvent(it->second.widget, new WindowMessageEvent(message, wParam, lParam));
    return true;
}

LRESULT SendMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* window = nullptr;
    bool sameThread = false;
    {
        std::lock_guard<std::mutex> guard(TableLock());
        auto it = Table().find(static_cast<std::uint64_t>(handle));
        if (it == Table().end()) {
            return 0;
        }
        sameThread = it->second.widget->thread() == QThread::currentThread();
        window = it->second.window;
    }
    if (sameThread) {
        // Only this thread can destroy the window, so it is still alive here.
        return window->SendMessage(message, wParam, lParam);
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return 0;
    }
    LRESULT result = 0;
    // Queued to the application object, which outlives every window; the handle is looked up
    // again on the UI thread because the window may be gone by then.
    QMetaObject::invokeMethod(
        app,
        [handle, message, wParam, lParam]() -> LRESULT {
            CWnd* target = WindowRegistry::FromHandle(handle);
            return target ? target->SendMessage(message, wParam, lParam) : 0;
        },
        Qt::BlockingQueuedConnection, &result);
    return result;
}
