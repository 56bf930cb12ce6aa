// SIP URIs.
#include "sip/message/SipUri.h"

#include "sip/message/SipText.h"


int SipUri::Parse(std::string_view uriText) {
    user.Erase();
    host.Erase();
    port = 0;
    text.Assign(uriText);
    const std::size_t colon = uriText.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return -1;
    }
    const bool sip = SipText::EqualsNoCase(uriText.substr(0, colon), "sip") ||
                     SipText::EqualsNoCase(uriText.substr(0, colon), "sips");
    std::string_view rest = uriText.substr(colon + 1);
    if (!sip) {
        // Another scheme: the text is all we keep (the caller decides whether it will do).
        host.Assign(rest);
        return rest.empty() ? -1 : 0;
    }
    const std::size_t at = rest.find('@');
    if (at != std::string_view::npos) {
        user.Assign(rest.substr(0, at));
        rest = rest.substr(at + 1);
    }
    std::size_t end = 0;
    if (!rest.empty() && rest[0] == '[') {
        end = rest.find(']');
        if (end == std::string_view::npos) {
            return -1;
        }
        ++end;
    } else {
        while (end < rest.size() && rest[end] != ':' && rest[end] != ';' && rest[end] != '>' &&
               rest[end] != '?' && !SipText::IsBlank(rest[end])) {
            ++end;
        }
    }
    if (end == 0) {
        return -1;
    }
    host.Assign(rest.substr(0, end));
    if (end < rest.size() && rest[end] == ':') {
        std::size_t p = end + 1;
        std::size_t e = p;
        while (e < rest.size() && rest[e] != ';' && rest[e] != '>' && rest[e] != '?' &&
               !SipText::IsBlank(rest[e])) {
            ++e;
        }
        std::uint64_t value;
        if (!SipText::ParseUnsigned(rest.substr(p, e - p), 8, 65535, value)) {
            return -1;
        }
        port = static_cast<std::uint16_t>(value);
    }
    return 0;
}

const PooledString& SipUri::BuildText() {
    if (raw) {
        return text;
    }
    text.Assign("sip:");
    if (!user.Empty()) {
        text.Append(user);
        text.Append("@");
    }
    text.Append(host);
    if (port != 0) {
        text.Append(":");
        text.AppendInt(port);
    }
    return text;
}

bool SipUri::SplitNameAddr(std::string_view value, std::string_view& displayName, std::string_view& uri,
                           std::string_view& rest) {
    displayName = {};
    std::size_t start;
    const std::size_t lt = value.find('<');
    if (lt != std::string_view::npos) {
        // The URI is inside the angle brackets; a "sip:" inside a quoted display name is not it.
        start = lt + 1;
        while (start < value.size() && SipText::IsBlank(value[start])) {
            ++start;
        }
        if (!SipText::StartsWithNoCase(value.substr(start), "sip:") &&
            !SipText::StartsWithNoCase(value.substr(start), "sips:")) {
            return false;
        }
        displayName = SipText::TrimBlanks(value.substr(0, lt));
        if (displayName.size() >= 2 && displayName.front() == '"' && displayName.back() == '"') {
            displayName = displayName.substr(1, displayName.size() - 2);
        }
    } else {
        start = SipText::FindNoCase(value, "sip:");
        if (start == std::string_view::npos) {
            return false;
        }
    }
    std::size_t end = start;
    while (end < value.size() && value[end] != ';' && value[end] != '>' && !SipText::IsBlank(value[end])) {
        ++end;
    }
    uri = value.substr(start, end - start);
    if (lt != std::string_view::npos) {
        const std::size_t gt = value.find('>', end);
        end = gt == std::string_view::npos ? value.size() : gt + 1;
    }
    rest = value.substr(end);
    return true;
}
