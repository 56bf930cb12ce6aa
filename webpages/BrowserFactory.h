// Making browser views: the real one, whose pages run in the page host beside the program, or
// whatever a test puts in.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "webpages/BrowserView.h"

using BrowserFactory =
    std::function<std::unique_ptr<BrowserView>(QWidget* parent, const BrowserPolicy& policy)>;

// A new browser view inside the parent; null (with the reason logged and kept for
// BrowserUnavailableReason) when the page host is not beside the program. UI thread.
std::unique_ptr<BrowserView> CreateBrowserView(QWidget* parent, const BrowserPolicy& policy);

// Replaces how views are made; an empty factory restores the real browser.
void SetBrowserFactory(BrowserFactory factory);

// True once a page host was started in this run.
bool IsPageHostStarted();
std::string BrowserUnavailableReason();
