// Where the embedded browser may go. Only http and https pages are ever loaded; a window that is
// confined to the host it was opened on (the sign-up page) loads nothing from elsewhere: a link
// the user clicks to another site opens in the desktop's browser, anything else is refused.
#pragma once

#include <string>

enum class NavigationVerdict {
    e_load,          // the browser loads it
    e_open_outside,  // handed to the desktop's browser; the embedded one stays where it is
    e_refuse,        // nothing happens
};

// confinedAuthority: the "host:port" the window must stay on (WebAddressAuthority of the first
// address), or empty when any http(s) page may load. userClick: the user followed a link.
NavigationVerdict DecideNavigation(const std::string& target, const std::string& confinedAuthority,
                                   bool userClick);
