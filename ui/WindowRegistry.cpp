// The handle table and the thread-safe message entry points.
#include "ui/WindowRegistry.h"

#include <QCoreApplication>
#include <QWidget>
#include <mutex>
#include <unordered_map>

#include "ui/CWnd.h"
#include "ui/UiThread.h"
#include "ui/WindowMessageEvent.h"

namespace {

// The window answers messages that are sent; the widget is where posted events are queued.
struct Entry {
    CWnd* window;
    QWidget* widget;
};

// Function-local statics are created on first use, so the table exists before any thread registers
// or posts.
std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}
std::unordered_map<std::uint64_t, Entry>& Table() {
    static std::unordered_map<std::uint64_t, Entry> table;
    return table;
}
// Each registration takes the next id under the lock, so ids are not reused and kNullHwnd (0) is
// never issued.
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
    // Posting while the lock is held stops Unregister from removing the entry between the lookup
    // and the post; Qt takes ownership of the event.
    QCoreApplication::postEvent(it->second.widget, new WindowMessageEvent(message, wParam, lParam));
    return true;
}

LRESULT SendMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    CheckUiThread("SendMessage");
    // Only the UI thread destroys windows, so one found here lives through the call.
    CWnd* window = WindowRegistry::FromHandle(handle);
    // The handler runs after the lock is released, so it may itself register, post or send without
    // blocking on the non-recursive mutex.
    return window ? window->SendMessage(message, wParam, lParam) : 0;
}
