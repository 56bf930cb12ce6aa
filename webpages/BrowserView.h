// The embedded web browser as the page windows see it: a widget that loads http(s) pages and reads
// back the body of the page it shows. The real one is Qt WebEngine in the page host, a process of
// its own that runs only while a page shows (never at start-up: the engine is large and the login
// dialog must not wait for it; and a closed page leaves nothing of it behind). Tests put in the
// recording fake instead.
//
// Everything here is header-only on purpose: the page host derives its view from BrowserView
// without linking any of the program's libraries.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

// What a browser window may do beyond loading http(s) pages.
struct BrowserPolicy {
    // Stay on the host and port of the first page loaded (the sign-up page).
    bool confineToFirstHost = false;
    bool scrollBars = true;
    // Where links to other sites go when the window is confined (the desktop's browser).
    std::function<void(const std::string& url)> openOutside;
};

class BrowserView {
public:
    virtual ~BrowserView() = default;

    virtual QWidget* Widget() = 0;
    // Loads an http or https address; anything else (an empty address too) loads nothing and
    // returns false.
    virtual bool Navigate(const std::string& url) = 0;
    // Hands the inner HTML of the shown page's body to `done` on the UI thread (empty when there
    // is no page); never called when the view is gone first.
    virtual void ReadBodyHtml(std::function<void(const std::string& html)> done) = 0;

    // Set by the window: runs on the UI thread after each page load ends (ok false when it failed).
    std::function<void(bool ok)> onLoadFinished;
    // Set by the window: runs on the UI thread when the browser stopped while the page showed (its
    // process ended) or could not start; the view shows nothing until it is shown again.
    std::function<void()> onUnavailable;
};

// The embedded browser's sandbox needs unprivileged user namespaces; as root it refuses to start
// with it, so it is turned off for a process that runs as root, and only then.
inline bool BrowserSandboxMustBeOff(unsigned effectiveUid) {
    return effectiveUid == 0;
}
