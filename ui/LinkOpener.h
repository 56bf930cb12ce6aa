// The one way windows open a web or mail link: only http, https and mailto leave the program.
#pragma once

#include <QUrl>
#include <functional>

// True when the link was handed to the desktop; false for any other scheme or an invalid link.
bool OpenLink(const QUrl& url);
// Tests replace the desktop hand-over (null restores it); the scheme check stays in force.
void SetLinkOpenerForTesting(std::function<bool(const QUrl&)> opener);
