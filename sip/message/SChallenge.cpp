// WWW-Authenticate and Proxy-Authenticate.
#include "sip/message/SChallenge.h"

int SChallenge::Decode() {
    char scratch[4096];
    // Each parameter this record knows goes to its field; others are passed over.
    const auto take = [this](std::string_view name, std::string_view value) {
        if (SipText::EqualsNoCase(name, "realm")) {
            realm.Assign(value);
        } else if (SipText::EqualsNoCase(name, "nonce")) {
            nonce.Assign(value);
        } else if (SipText::EqualsNoCase(name, "opaque")) {
            opaque.Assign(value);
        } else if (SipText::EqualsNoCase(name, "qop")) {
            qop.Assign(value);
        } else if (SipText::EqualsNoCase(name, "randmac")) {
            randmac.Assign(value);
        } else if (SipText::EqualsNoCase(name, "stale")) {
            // Only TRUE, in any case, sets stale; any other value, FALSE included, clears it.
            stale = SipText::EqualsNoCase(value, "TRUE");
        } else if (SipText::EqualsNoCase(name, "algorithm")) {
            algorithm.Assign(value);
        }
    };
    // Unlike the credentials, no scheme is checked here: the parameters after any scheme word fill
    // the fields.
    return ForEachAuthParamAfterScheme(Value(scratch, sizeof scratch), take);
}
