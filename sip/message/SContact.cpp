// Contact.
#include "sip/message/SContact.h"

int SContact::Decode() {
    char scratch[4096];
    const std::string_view value = Value(scratch, sizeof scratch);
    std::string_view name;
    std::string_view uriText;
    std::string_view rest;
    displayName.Erase();
    if (!SipUri::SplitNameAddr(value, name, uriText, rest)) {
        uri.Reset();
        return -1;
    }
    displayName.Assign(name);
    return uri.Parse(uriText);
}

void SContact::Rebuild(bool compact) {
    text.Assign(compact ? "m: " : "Contact: ");
    // Bare, the URI's parameters would read as the header's (RFC 3261 20.10).
    if (!displayName.Empty() || !uri.params.Empty()) {
        text.Append(displayName);
        text.Append("<");
        text.Append(uri.BuildText());
        text.Append(">");
    } else {
        text.Append(uri.BuildText());
    }
}
