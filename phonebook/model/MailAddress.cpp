// The plain-address check of the mail hot-spot.
#include "phonebook/model/MailAddress.h"

bool IsPlainMailAddress(const std::string& address) {
    // A second "@" found after the first fails, as in "a@b@c"; "@b" and "a@" fail for an empty
    // side.
    const std::size_t at = address.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == address.size() ||
        address.find('@', at + 1) != std::string::npos) {
        return false;
    }
    for (const unsigned char c : address) {
        // Bytes are read unsigned, so UTF-8 bytes above 0x7F pass.
        if (c <= 0x20 || c == 0x7F || c == '?' || c == '&' || c == '%' || c == '#' || c == '/' || c == '\\') {
            return false;
        }
    }
    return true;
}
