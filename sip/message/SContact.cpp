// Contact.
#include "sip/message/SContact.h"

namespace {

bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-.!%*_+`'~").find(c) != std::string_view::npos;
}

bool NeedsQuotes(std::string_view name) {
    for (char c : name) {
        if (!IsTokenChar(c)) {
            return true;
        }
    }
    return false;
}

}  // namespace

int SContact::Decode() {
    char scratch[4096];
    const std::string_view value = Value(scratch, sizeof scratch);
    std::string_view name;
    std::string_view uriText;
    std::string_view rest;
    displayName.Erase();
    params.Erase();
    if (!SipUri::SplitNameAddr(value, name, uriText, rest)) {
        uri.Reset();
        return -1;
    }
    displayName.Assign(name);
    params.Assign(SipText::TrimBlanks(rest));
    return uri.Parse(uriText);
}

void SContact::Rebuild(bool compact) {
    text.Assign(compact ? "m: " : "Contact: ");
    const PooledString& built = uri.BuildText();
    // Parameters after a bare URI would be read as the URI's own: they need the brackets.
    if (!displayName.Empty() || !params.Empty() || SipUri::NeedsAngleBrackets(built.View())) {
        // The name is kept without its quotes (escapes inside stay): one that is not a plain token
        // is quoted again, or it would not read back (RFC 3261 25.1 display-name).
        if (NeedsQuotes(displayName.View())) {
            SipUri::AppendQuoted(text, displayName.View());
        } else {
            text.Append(displayName);
        }
        text.Append("<");
        text.Append(built);
        text.Append(">");
    } else {
        text.Append(built);
    }
    if (!params.Empty()) {
        if (params.View().front() != ';' && params.View().front() != ',') {
            text.Append(";");
        }
        text.Append(params);
    }
}
