// SHA-256 through OpenSSL's digest interface.
#include "updater/Sha256.h"

#include <openssl/evp.h>

#include <algorithm>

namespace updater {

// Hides the OpenSSL digest context from the header; the destructor frees it, so each Sha256 owns
// one EVP_MD_CTX for its whole life.
struct Sha256::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr);
}

Sha256::~Sha256() = default;

void Sha256::Update(std::string_view bytes) {
    EVP_DigestUpdate(context_->md, bytes.data(), bytes.size());
}

std::array<unsigned char, 32> Sha256::Digest() {
    // Starts zero-filled, so the result stays all zero when finalising fails or reports a length
    // other than 32.
    std::array<unsigned char, 32> digest{};
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->md, out, &length) == 1 && length == digest.size()) {
        std::copy(out, out + length, digest.begin());
    }
    return digest;
}

std::string Sha256::HexDigest() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : Digest()) {
        // The high nibble comes first, so the byte 0xA7 becomes "a7".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 sha;
    sha.Update(bytes);
    return sha.HexDigest();
}

}  // namespace updater
