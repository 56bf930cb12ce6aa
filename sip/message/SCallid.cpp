// Call-ID.
#include "sip/message/SCallid.h"

int SCallid::Decode() {
    char scratch[4096];
    const std::string_view v = Value(scratch, sizeof scratch);
    value.Assign(v);
    return v.empty() ? -1 : 0;
}

void SCallid::Rebuild(bool compact) {
    // "i: " is the RFC 3261 compact name of Call-ID, written when compact is asked for.
    text.Assign(compact ? "i: " : "Call-ID: ");
    text.Append(value);
}
