// Opening a page of the service's web site in the user's browser.
#pragma once

#include <string>

// The one way out to a browser; a test puts in one that records the URL.
class PageOpener {
public:
    virtual ~PageOpener() = default;
    // Opens an http or https URL; false when it could not be handed on.
    virtual bool Open(const std::string& url) = 0;
};

// Hands the URL to the desktop's opener (platform/DesktopOpen.h: xdg-open, as one argument, never
// through a shell); the caller never waits for the browser, and a failure reaches the user.
class XdgPageOpener : public PageOpener {
public:
    bool Open(const std::string& url) override;
};

// True for an absolute http or https URL with a host and without blanks or control characters:
// the only kind of URL that is ever handed to a browser.
bool IsOpenablePageUrl(const std::string& url);
