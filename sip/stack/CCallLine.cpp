// Call line identities and state names.
#include "sip/stack/CCallLine.h"

namespace {
// The tag is appended only when one is known: "sip:a@h" with tag "x1" becomes "sip:a@h;tag=x1",
// and with an empty tag the URI stands alone.
std::string WithTag(const std::string& value, const std::string& tag) {
    return tag.empty() ? value : value + ";tag=" + tag;
}
}  // namespace

std::string CCallLine::LocalIdentity() const {
    return WithTag(localUri, localTag);
}
std::string CCallLine::PeerIdentity() const {
    return WithTag(peerUri, peerTag);
}

// Maps a state value to its enumerator name for logs and dumps; any value outside the thirteen
// states, including -1, gives "unknown".
const char* CCallLine::StateName(int s) {
    switch (s) {
        case e_idle:
            return "e_idle";
        case e_wait_user:
            return "e_wait_user";
        case e_challenged_401:
            return "e_challenged_401";
        case e_challenged_407:
            return "e_challenged_407";
        case e_wait_ring:
            return "e_wait_ring";
        case e_wait_200:
            return "e_wait_200";
        case e_wait_200ack:
            return "e_wait_200ack";
        case e_talking:
            return "e_talking";
        case e_forwarded:
            return "e_forwarded";
        case e_wait_error_ack:
            return "e_wait_error_ack";
        case e_talking_refused:
            return "e_talking_refused";
        case e_talking_401:
            return "e_talking_401";
        case e_talking_407:
            return "e_talking_407";
        default:
            return "unknown";
    }
}
