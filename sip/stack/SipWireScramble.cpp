// Datagram scrambling with a one-byte key.
#include "sip/stack/SipWireScramble.h"

#include <cerrno>
#include <cstdlib>

SipWireScramble SipWireScramble::FromEnvironment() {
    return SipWireScramble(ParseKey(std::getenv("QUILLO_SIP_SCRAMBLE_KEY")));
}

std::uint8_t SipWireScramble::ParseKey(const char* text) {
    if (!text || !*text) {
        return 0;
    }
    char* end = nullptr;
    errno = 0;
    // Base 0 lets strtol read a "0x" prefix; the whole text must be consumed, so "12abc" or "5 "
    // gives 0, as does anything outside 0..255.
    const long value = std::strtol(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 255) {
        return 0;
    }
    return static_cast<std::uint8_t>(value);
}

void SipWireScramble::ScrambleOutgoing(std::string& data) const {
    // A first byte with the top bit set is not plain SIP text, so such data goes out unchanged.
    if (!enabled() || data.empty() || (static_cast<unsigned char>(data[0]) & 0x80) != 0) {
        return;
    }
    for (char& c : data) {
        c = static_cast<char>(static_cast<unsigned char>(c) ^ key_);
    }
}

std::string SipWireScramble::UnscrambleIncoming(std::string_view datagram) const {
    std::string text(datagram);
    if (enabled() && !text.empty() && (static_cast<unsigned char>(text[0]) & 0x80) != 0) {
        for (char& c : text) {
            c = static_cast<char>(static_cast<unsigned char>(c) ^ key_);
        }
    }
    // The text ends at its first NUL whether or not it was unscrambled; for "INVITE\0xyz" only
    // "INVITE" is kept.
    const auto nul = text.find('\0');
    if (nul != std::string::npos) {
        text.resize(nul);
    }
    return text;
}
