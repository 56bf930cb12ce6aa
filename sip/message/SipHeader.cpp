// The SIP header record base.
#include "sip/message/SipHeader.h"

#include <cstring>

#include "sip/text/SipText.h"

void SipHeader::Prepare(bool compact) {
    // A raw record keeps its text untouched, whatever `compact` asks for.
    if (!raw) {
        Rebuild(compact);
    }
}

int SipHeader::Encode(char* buffer, int size, bool compact) {
    Prepare(compact);
    const std::string_view t = text.View();
    // The CR LF stays in the text, so a second Encode does not add another.
    if (t.size() >= 2 && t.substr(t.size() - 2) != "\r\n") {
        text.Append("\r\n");
    }
    // An empty text, or one of a single character, cannot be sent and gives -1.
    if (text.Length() < 2) {
        return -1;
    }
    // With a null buffer the text is still prepared and terminated.
    if (buffer == nullptr) {
        return 0;
    }
    if (text.Length() > size) {
        return -1;
    }
    std::memcpy(buffer, text.Data(), static_cast<std::size_t>(text.Length()));
    return text.Length();
}
