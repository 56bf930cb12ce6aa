// SHA-256 over bytes that arrive in pieces, written as lower-case hex.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace updater {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(std::string_view bytes);
    // The digest of everything given so far (all zero when the library failed); the object is
    // spent afterwards.
    std::array<unsigned char, 32> Digest();
    // The digest of everything given so far (64 hex digits); the object is spent afterwards.
    std::string HexDigest();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

std::string Sha256Hex(std::string_view bytes);

}  // namespace updater
