// Qt WebEngine behind the browser-view wrapper; only the page host links it.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "webpages/BrowserView.h"

std::unique_ptr<BrowserView> CreateWebEngineBrowserView(QWidget* parent, const BrowserPolicy& policy);

// Runs a script among the page's own (the tests drive pages so) and hands its result as text to
// `done`; `view` is one CreateWebEngineBrowserView made.
void RunPageScript(BrowserView& view, const QString& script,
                   std::function<void(const std::string& result)> done);
