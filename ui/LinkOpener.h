// The one way windows open a web or mail link: only http, https and mailto leave the program,
// through the desktop's opener (platform/DesktopOpen.h).
#pragma once

#include <QUrl>
#include <functional>
#include <string>

// True when the link was handed to the desktop; false for any other scheme or an invalid link,
// or when the desktop's opener could not be started (the user is told, see below).
bool OpenLink(const QUrl& url);
// Tests replace the desktop hand-over (null restores it); the scheme check stays in force.
void SetLinkOpenerForTesting(std::function<bool(const QUrl&)> opener);

// What the user is told when a link or page could not be opened (no browser, no mail program).
std::string DesktopOpenFailureText(const std::string& target);

// While it lives, every link or page that the desktop could not open (from any window or the web
// client's pages) is said in a message box on the UI thread. The program keeps one for its run.
class DesktopOpenFailureBox {
public:
    DesktopOpenFailureBox();
    ~DesktopOpenFailureBox();
    DesktopOpenFailureBox(const DesktopOpenFailureBox&) = delete;
    DesktopOpenFailureBox& operator=(const DesktopOpenFailureBox&) = delete;
};
