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

// The user pressed a mouse button or key (press true) or let a mouse button go in the view's window,
// as the page host saw it come from the window system; `view` is one CreateWebEngineBrowserView made.
void NoteUserInput(BrowserView& view, bool press);
