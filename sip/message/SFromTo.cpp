// From and To.
#include "sip/message/SFromTo.h"

#include "sip/message/SipText.h"

const char* SFromTo::Name(bool compact) const {
    if (isFrom) {
        return compact ? "f: " : "From: ";
    }
    return compact ? "t: " : "To: ";
}

int SFromTo::Decode() {
    char scratch[4096];
    const std::string_view value = Value(scratch, sizeof scratch);
    displayName.Erase();
    tag.Erase();
    std::string_view name;
    std::string_view uriText;
    std::string_view rest;
    if (!SipUri::SplitNameAddr(value, name, uriText, rest)) {
        uri.Reset();
        return -1;
    }
    displayName.Assign(name);
    std::string_view tagValue;
    if (SipText::FindParam(rest, "tag", tagValue, true)) {
        tag.Assign(tagValue);
    }
    return uri.Parse(uriText);
}

void SFromTo::Rebuild(bool compact) {
    text.Assign(Name(compact));
    if (!displayName.Empty()) {
        text.Append("\"");
        text.Append(displayName);
        text.Append("\"<");
        text.Append(uri.BuildText());
        text.Append(">");
    } else {
        text.Append(uri.BuildText());
    }
    if (!tag.Empty()) {
        text.Append(";tag=");
        text.Append(tag);
    }
}

void SFromTo::Prepare(bool compact) {
    if (!raw) {
        Rebuild(compact);
        return;
    }
    char scratch[4096];
    const std::string_view value = SipText::TrimBlanks(text.View().substr(0, text.View().find('\r')));
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    // Keep the value byte for byte (only the name changes), so the tag and parameters survive.
    std::string_view v = SipText::TrimBlanks(value.substr(colon + 1));
    if (v.size() > sizeof scratch) {
        return;
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
        scratch[i] = v[i];
    }
    text.Assign(Name(compact));
    text.Append(std::string_view(scratch, v.size()));
}
