// Text bodies.
#include "sip/message/SSipMessage.h"

#include <cstring>

int STextBody::Encode(char* buffer, int size) {
    // A body longer than `size` writes nothing; an empty body returns 0 without touching the
    // buffer.
    if (text.Length() > size) {
        return -1;
    }
    if (text.Length() > 0) {
        std::memcpy(buffer, text.Data(), static_cast<std::size_t>(text.Length()));
    }
    return text.Length();
}
