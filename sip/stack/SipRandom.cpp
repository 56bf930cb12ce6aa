// CSPRNG tokens over OpenSSL RAND_bytes.
#include "sip/stack/SipRandom.h"

#include <openssl/rand.h>

#include <cstring>
#include <stdexcept>

namespace SipRandom {

namespace {
void Fill(unsigned char* out, int n) {
    if (RAND_bytes(out, n) != 1) {
        // Without a working CSPRNG no tag or nonce could be trusted; this is not recoverable.
        throw std::runtime_error("RAND_bytes failed");
    }
}
}  // namespace

std::string HexToken(int bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string raw(static_cast<size_t>(bytes), '\0');
    Fill(reinterpret_cast<unsigned char*>(raw.data()), bytes);
    std::string out;
    out.reserve(raw.size() * 2);
    for (unsigned char c : raw) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::uint64_t Uint64() {
    unsigned char b[8];
    Fill(b, 8);
    std::uint64_t v = 0;
    std::memcpy(&v, b, 8);
    return v;
}

std::string DecimalToken() {
    return std::to_string(static_cast<std::uint32_t>(Uint64()));
}

}  // namespace SipRandom
