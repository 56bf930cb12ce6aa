// P-Asserted-Identity.
#include "sip/message/SPAssertedId.h"

int SPAssertedId::Decode() {
    char scratch[4096];
    const std::string_view v = Value(scratch, sizeof scratch);
    const std::size_t open = v.find('"');
    // A missing opening quote skips the second search; one quote alone also yields npos, and both
    // cases return -1.
    const std::size_t close = open == std::string_view::npos ? open : v.find('"', open + 1);
    if (close == std::string_view::npos) {
        return -1;
    }
    // For a value "Desk 1" <sip:d@h> the name is Desk 1, without quotes; `uri` is not touched
    // here.
    displayName.Assign(v.substr(open + 1, close - open - 1));
    return 0;
}
