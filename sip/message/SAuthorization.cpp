// Authorization and Proxy-Authorization.
#include "sip/message/SAuthorization.h"

#include "sip/message/SChallenge.h"

int SAuthorization::Decode() {
    char scratch[4096];
    // Each parameter this record knows goes to its field; others are passed over.
    const auto take = [this](std::string_view name, std::string_view value) {
        if (SipText::EqualsNoCase(name, "username")) {
            username.Assign(value);
        } else if (SipText::EqualsNoCase(name, "realm")) {
            realm.Assign(value);
        } else if (SipText::EqualsNoCase(name, "nonce")) {
            nonce.Assign(value);
        } else if (SipText::EqualsNoCase(name, "uri")) {
            // The uri parameter is parsed into a SipUri, so Rebuild writes it from the parsed form
            // through BuildText.
            uri.Parse(value);
        } else if (SipText::EqualsNoCase(name, "response")) {
            response.Assign(value);
        } else if (SipText::EqualsNoCase(name, "algorithm")) {
            algorithm.Assign(value);
        } else if (SipText::EqualsNoCase(name, "opaque")) {
            opaque.Assign(value);
        } else if (SipText::EqualsNoCase(name, "qop")) {
            qop.Assign(value);
        } else if (SipText::EqualsNoCase(name, "cnonce")) {
            cnonce.Assign(value);
        } else if (SipText::EqualsNoCase(name, "nc")) {
            nc.Assign(value);
        }
    };
    const std::string_view value = Value(scratch, sizeof scratch);
    // Only Digest credentials have these fields; any other scheme (Basic, Bearer...) cannot be
    // restated from them, so its line is kept as it came.
    const std::string_view scheme = value.substr(0, value.find(' '));
    if (!SipText::EqualsNoCase(scheme, "Digest")) {
        return -1;
    }
    return ForEachAuthParamAfterScheme(value, take);
}

// compact is not used: the name written is always name_, fixed by the constructor.
void SAuthorization::Rebuild(bool) {
    // Assign begins a new text and clears any earlier failure; if a later Append finds no block,
    // the appends after it fail too, so the header is left empty rather than cut short.
    text.Assign(name_);
    text.Append("Digest username=\"");
    text.Append(username);
    text.Append("\",realm=\"");
    text.Append(realm);
    text.Append("\",nonce=\"");
    text.Append(nonce);
    text.Append("\",uri=\"");
    text.Append(uri.BuildText());
    text.Append("\",response=\"");
    text.Append(response);
    text.Append("\"");
    // The optional fields follow only when non-empty, so a record decoded without them rebuilds
    // without them.
    if (!algorithm.Empty()) {
        text.Append(",algorithm=");
        text.Append(algorithm);
    }
    if (!opaque.Empty()) {
        text.Append(",opaque=\"");
        text.Append(opaque);
        text.Append("\"");
    }
    if (!qop.Empty()) {
        text.Append(",qop=");
        text.Append(qop);
    }
    if (!cnonce.Empty()) {
        text.Append(",cnonce=\"");
        text.Append(cnonce);
        text.Append("\"");
    }
    if (!nc.Empty()) {
        text.Append(",nc=");
        text.Append(nc);
    }
}
