// The one-byte scrambling of every SIP datagram (exclusive or with a key shared with the server).
// Plain SIP text (top bit of the first byte clear) is scrambled on the way out; a received
// datagram is unscrambled only when its first byte has the top bit set, so a peer that does not
// scramble still interoperates. Key 0 switches the scrambling off, which standard peers need.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class SipWireScramble {
public:
    explicit SipWireScramble(std::uint8_t key = 0) : key_(key) {}

    // The key from QUILLO_SIP_SCRAMBLE_KEY: decimal, or hex with "0x"; unset, empty or not a
    // number 0..255 gives 0 (off).
    static SipWireScramble FromEnvironment();
    static std::uint8_t ParseKey(const char* text);

    std::uint8_t key() const { return key_; }
    bool enabled() const { return key_ != 0; }

    // In place; returns the data as it goes on the wire.
    void ScrambleOutgoing(std::string& data) const;
    // The SIP text of a received datagram: unscrambled when marked so, cut at its first NUL.
    std::string UnscrambleIncoming(std::string_view datagram) const;

private:
    std::uint8_t key_;
};
