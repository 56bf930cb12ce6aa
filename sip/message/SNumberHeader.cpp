// Single-number headers.
#include "sip/message/SNumberHeader.h"

#include "sip/text/SipText.h"

// The bound 2147483647 keeps the parsed value within int, so the cast below cannot overflow; on
// failure `number` keeps its old value.
int SNumberHeader::Decode() {
    char scratch[4096];
    std::uint64_t n;
    if (!SipText::ParseUnsigned(Value(scratch, sizeof scratch), 10, 2147483647u, n)) {
        return -1;
    }
    number = static_cast<int>(n);
    return 0;
}

void SNumberHeader::Rebuild(bool compact) {
    // The compact name is used only when asked for and the header has one, so a compact
    // Content-Length with number 42 gives "l: 42".
    text.Assign(compact && compactName_ != nullptr ? compactName_ : name_);
    text.AppendInt(number);
}
