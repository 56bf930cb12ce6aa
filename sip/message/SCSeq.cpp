// CSeq.
#include "sip/message/SCSeq.h"

#include "sip/text/SipText.h"

int SCSeq::Decode() {
    char scratch[4096];
    const std::string_view v = Value(scratch, sizeof scratch);
    // For "101 INVITE" the blank is at 3, so the number is "101" and the method word is "INVITE"
    // after trimming.
    const std::size_t blank = v.find(' ');
    if (blank == std::string_view::npos) {
        return -1;
    }
    std::uint64_t n;
    if (!SipText::ParseUnsigned(v.substr(0, blank), 16, 2147483647u, n)) {
        return -1;
    }
    // ParseUnsigned capped the value at 2^31-1, so the cast to int cannot overflow.
    number = static_cast<int>(n);
    method = SipMethodKind(SipText::TrimBlanks(v.substr(blank + 1)));
    return 0;
}

void SCSeq::Rebuild(bool) {
    text.Assign("CSeq: ");
    text.AppendInt(number);
    text.Append(" ");
    text.Append(SipMethodName(method));
}
