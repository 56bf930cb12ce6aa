// The targets of one call's redirects.
#include "sip/stack/SipRedirectTargets.h"

#include <algorithm>

#include "sip/message/PooledString.h"
#include "sip/message/SipUri.h"
#include "sip/stack/SipUriEquivalence.h"

std::string SipRedirectTargets::RequestUriFor(std::string_view contactUri) {
    SipUri::Parts parts;
    // The result is empty when splitting fails, when the scheme is neither sip nor sips, or when
    // the host is empty.
    if (SipUri::Split(contactUri, parts) != 0 || parts.scheme == SipUri::e_scheme_other ||
        parts.host.empty()) {
        return {};
    }
    PooledString uri;
    // Only the scheme, user, host and port are rebuilt; any other part of the Contact URI is not
    // copied.
    SipUri::AppendText(uri, parts.scheme, parts.user, parts.host, parts.port);
    return uri.Str();
}

bool SipRedirectTargets::Tried(std::string_view requestUri) const {
    // Targets are compared with SameSipUri, so equivalent URI texts count as the same target.
    return std::any_of(tried_.begin(), tried_.end(),
                       [&](const std::string& t) { return SameSipUri(t, requestUri); });
}

std::string SipRedirectTargets::Next(const std::string& current,
                                     const std::vector<std::string>& contactUris) {
    // The current URI is added once, so the first INVITE's URI becomes tried_[0], and Redirects
    // counts the entries after it.
    if (!Tried(current)) {
        tried_.push_back(current);
    }
    // For example, after five redirects tried_ holds six entries and Redirects() is 5, so no
    // Contact is looked at and the result is empty.
    if (Redirects() >= kMaxRedirects) {
        return {};
    }
    for (const std::string& contact : contactUris) {
        std::string target = RequestUriFor(contact);
        if (!target.empty() && !Tried(target)) {
            tried_.push_back(target);
            return target;
        }
    }
    return {};
}
