// Content-Type.
#include "sip/message/SContentType.h"

#include "sip/text/SipText.h"

int SContentType::BodyKindOf(std::string_view contentType) {
    struct Entry {
        std::string_view type;
        int kind;
    };
    static constexpr Entry kTypes[] = {
        {"application/sdp", e_body_sdp},
        {"application/dtmf-relay", e_body_dtmf_relay},
        {"application/text", e_body_text},
        {"application/floor-control+xml", e_body_floor_control},
        {"application/xpidf+xml", e_body_xpidf},
        {"application/BuddyControl+xml", e_body_buddy_control},
        {"text/plain", e_body_plain},
    };
    // Parameters are dropped: FindAnyOf gives npos without a ';', and substr then keeps the whole
    // value.
    std::string_view type = contentType.substr(0, SipText::FindAnyOf<';'>(contentType));
    // Without blanks or tabs the media type is compared as it stands, with no copy.
    if (SipText::FindAnyOf<' ', '\t'>(type) == std::string_view::npos) {
        for (const Entry& e : kTypes) {
            if (SipText::EqualsNoCase(type, e.type)) {
                return e.kind;
            }
        }
        return e_body_unknown;
    }
    // "application / sdp" is the same type as "application/sdp".
    char compact[128];
    std::size_t n = 0;
    for (char c : type) {
        if (SipText::IsBlank(c)) {
            continue;
        }
        // A type with more than 128 non-blank characters is longer than any known one (the longest
        // is 29), so it is unknown rather than overflowing the buffer.
        if (n == sizeof compact) {
            return e_body_unknown;
        }
        compact[n++] = c;
    }
    type = std::string_view(compact, n);
    for (const Entry& e : kTypes) {
        if (SipText::EqualsNoCase(type, e.type)) {
            return e.kind;
        }
    }
    return e_body_unknown;
}

int SContentType::Decode() {
    char scratch[4096];
    const std::string_view v = Value(scratch, sizeof scratch);
    value.Assign(v);
    // bodyKind is set even for an empty value, where it is e_body_unknown.
    bodyKind = BodyKindOf(v);
    return v.empty() ? -1 : 0;
}

void SContentType::Rebuild(bool compact) {
    text.Assign(compact ? "c: " : "Content-Type: ");
    text.Append(value);
}
