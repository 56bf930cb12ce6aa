// Making browser views: the real one from the WebEngine module (loaded on first use), or whatever
// a test puts in.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "webpages/BrowserView.h"

using BrowserFactory =
    std::function<std::unique_ptr<BrowserView>(QWidget* parent, const BrowserPolicy& policy)>;

// A new browser view inside the parent; null (with the reason logged and kept for
// BrowserUnavailableReason) when the browser module cannot be loaded. UI thread.
std::unique_ptr<BrowserView> CreateBrowserView(QWidget* parent, const BrowserPolicy& policy);

// Replaces how views are made; an empty factory restores the real browser.
void SetBrowserFactory(BrowserFactory factory);

// True once the WebEngine module has been loaded into the process.
bool IsBrowserModuleLoaded();
std::string BrowserUnavailableReason();

// The embedded browser's sandbox needs unprivileged user namespaces; as root it refuses to start
// with it, so it is turned off for a process that runs as root, and only then.
bool BrowserSandboxMustBeOff(unsigned effectiveUid);
