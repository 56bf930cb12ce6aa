// The targets one call has tried while it follows redirects (RFC 3261 8.1.3.4): the Request-URI
// of its first INVITE and that of every INVITE a 3xx sent elsewhere. A target is never tried
// twice, and one call follows a few redirects at most, so a server that keeps redirecting (to
// the same target or to new ones) ends the call instead of drawing INVITEs without end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class SipRedirectTargets {
public:
    static constexpr int kMaxRedirects = 5;

    // The Request-URI an INVITE to this Contact URI takes: its scheme, user, host and port (the
    // request still goes through the server). Empty for a URI that is not sip or sips or has
    // no host: no INVITE can go there.
    static std::string RequestUriFor(std::string_view contactUri);

    // The first of the 3xx's Contact URIs whose target was not tried yet, as the Request-URI to
    // send next, now counted as tried. `current` is the Request-URI of the INVITE that was
    // redirected (tried already). Empty when every target was tried or the call has followed
    // kMaxRedirects redirects: the call then fails with the 3xx's code.
    std::string Next(const std::string& current, const std::vector<std::string>& contactUris);

    int Redirects() const { return tried_.empty() ? 0 : static_cast<int>(tried_.size()) - 1; }

private:
    bool Tried(std::string_view requestUri) const;

    std::vector<std::string> tried_;  // Request-URIs, the first INVITE's first
};
