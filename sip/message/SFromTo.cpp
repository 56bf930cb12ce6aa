// From and To.
#include "sip/message/SFromTo.h"

#include "sip/text/SipText.h"

// isFrom picks the header, and compact picks the one-letter RFC 3261 names f and t.
const char* SFromTo::Name(bool compact) const {
    if (isFrom) {
        return compact ? "f: " : "From: ";
    }
    return compact ? "t: " : "To: ";
}

int SFromTo::Decode() {
    char scratch[4096];
    const std::string_view value = Value(scratch, sizeof scratch);
    // These are cleared first, so a value that is not a name-address leaves none of the previous
    // fields.
    displayName.Erase();
    tag.Erase();
    params.Erase();
    std::string_view name;
    std::string_view uriText;
    std::string_view rest;
    if (!SipUri::SplitNameAddr(value, name, uriText, rest)) {
        uri.Reset();
        return -1;
    }
    displayName.Assign(name);
    bool haveTag = false;
    // Parameters with an empty name (as between ";;") are dropped; the rest are rewritten as
    // ";name" or ";name=value".
    SipText::ForEachParam(rest, [&](std::string_view, std::string_view n, std::string_view v, bool hasValue) {
        if (n.empty()) {
            return;
        }
        // Only the first tag with a value becomes the tag; a second tag, or a tag without "=", is
        // kept in params.
        if (!haveTag && hasValue && SipText::EqualsNoCase(n, "tag")) {
            tag.Assign(v);
            haveTag = true;
            return;
        }
        params.Append(";");
        params.Append(n);
        if (hasValue) {
            params.Append("=");
            params.Append(v);
        }
    });
    return uri.Parse(uriText);
}

std::string SFromTo::ValueWithoutTag() const {
    char scratch[4096];
    const std::string_view value = Value(scratch, sizeof scratch);
    std::string_view name;
    std::string_view uriText;
    std::string_view rest;
    if (!SipUri::SplitNameAddr(value, name, uriText, rest)) {
        return std::string(value);
    }
    // rest is the tail of value, so this keeps everything up to the end of the name-address: for
    // "B" <sip:b@h>;tag=1;x=2 the result is "B" <sip:b@h>;x=2.
    std::string out(SipText::TrimBlanks(value.substr(0, value.size() - rest.size())));
    bool tagSeen = false;
    SipText::ForEachParam(rest,
                          [&](std::string_view whole, std::string_view n, std::string_view, bool hasValue) {
                              if (!tagSeen && hasValue && SipText::EqualsNoCase(n, "tag")) {
                                  tagSeen = true;
                                  return;
                              }
                              if (!n.empty()) {
                                  out += ';';
                                  out += SipText::TrimBlanks(whole);
                              }
                          });
    return out;
}

void SFromTo::Rebuild(bool compact) {
    text.Assign(Name(compact));
    const PooledString& built = uri.BuildText();
    // Unlike Contact, any display name is always quoted.
    if (!displayName.Empty()) {
        SipUri::AppendQuoted(text, displayName.View());
    }
    // Brackets too when the tag or a parameter holds what would start a name-address of its own.
    if (!displayName.Empty() || SipUri::NeedsAngleBrackets(built.View()) ||
        SipText::FindAnyOf<'<', '"'>(params.View()) != std::string_view::npos ||
        SipText::FindAnyOf<'<', '"'>(tag.View()) != std::string_view::npos) {
        text.Append("<");
        text.Append(built);
        text.Append(">");
    } else {
        text.Append(built);
    }
    if (!tag.Empty()) {
        text.Append(";tag=");
        text.Append(tag);
    }
    // params already carries each leading ";", so it follows the tag as it stands.
    text.Append(params);
}

void SFromTo::Prepare(bool compact) {
    if (!raw) {
        Rebuild(compact);
        return;
    }
    char scratch[4096];
    // This is the first line of the kept text, name and value; the value starts after the first
    // colon.
    const std::string_view value = SipText::TrimBlanks(text.View().substr(0, text.View().find('\r')));
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos) {
        // With no colon, the line is sent as kept.
        return;
    }
    // Keep the value byte for byte (only the name changes), so the tag and parameters survive.
    std::string_view v = SipText::TrimBlanks(value.substr(colon + 1));
    // v views the block of text itself, which the Assign below overwrites, so it is copied out
    // first; a value over 4096 bytes leaves the line unchanged.
    if (v.size() > sizeof scratch) {
        return;
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
        scratch[i] = v[i];
    }
    text.Assign(Name(compact));
    text.Append(std::string_view(scratch, v.size()));
}
