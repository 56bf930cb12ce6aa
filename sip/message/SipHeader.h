// The base of every SIP header record: the header's whole line as text, fields parsed from it on
// demand (Decode) and the text rebuilt from the fields when it is sent (Encode).
#pragma once

#include <cstddef>
#include <string_view>

#include "sip/message/PooledString.h"
#include "sip/text/SipText.h"

class SipHeader {
public:
    SipHeader() = default;
    SipHeader(const SipHeader&) = default;
    SipHeader& operator=(const SipHeader&) = default;
    virtual ~SipHeader() = default;

    // Clears the raw flag, the text and the record's own fields.
    virtual void Reset() {
        raw = false;
        text.Erase();
    }
    // Rebuilds the text from the fields (unless raw), ends it with CR LF and copies it into the
    // buffer. Returns the length copied; 0 when `buffer` is null (the text is still rebuilt);
    // -1 when the text is shorter than 2 characters or does not fit in `size` bytes.
    // `compact` selects the one-letter name where the header has one.
    int Encode(char* buffer, int size, bool compact = false);
    // Parses the fields from the text: 0, or -1 when the text does not hold what this header needs.
    virtual int Decode() { return 0; }

    // Set: the record is written as its text (a received line, or a text given as it is). A
    // decoded record is raw; clearing the flag restates it from its fields.
    bool raw = false;
    PooledString text;

protected:
    // Builds the text from the fields. Records without a text form keep the text as it is.
    virtual void Rebuild(bool compact) {}
    // What Encode does before copying: Rebuild unless raw. Records that treat raw text
    // specially (written under their own name, or never raw) override it.
    virtual void Prepare(bool compact);

    // The value of the text (after the first colon, blanks collapsed) in the caller's scratch.
    std::string_view Value(char* scratch, std::size_t size) const {
        return SipText::HeaderValue(text.View(), scratch, size);
    }
};
