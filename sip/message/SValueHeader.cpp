// Single-value headers.
#include "sip/message/SValueHeader.h"

int SValueHeader::Decode() {
    char scratch[4096];
    // Decoding never fails; an empty value is stored as it is.
    value.Assign(Value(scratch, sizeof scratch));
    return 0;
}

void SValueHeader::Rebuild(bool compact) {
    // A compact Supported header with value 100rel is written as "k: 100rel".
    text.Assign(compact && compactName_ != nullptr ? compactName_ : name_);
    text.Append(value);
}
