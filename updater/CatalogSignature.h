// The Ed25519 signature of a release catalog. It rides in the catalog's last line, an XML comment
// that both programs' XML readers skip:
//
//   <releases ...> ... </releases>\n
//   <!-- ed25519:<88 characters of base64> -->\n
//
// The signature covers every byte before that line; only those bytes are parsed after checking.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

using Ed25519PublicKey = std::array<unsigned char, 32>;
using Ed25519Signature = std::array<unsigned char, 64>;

struct SignedCatalog {
    std::string body;                           // the signed bytes (the whole file when unsigned)
    std::optional<Ed25519Signature> signature;  // absent when the last line is not a signature
};

SignedCatalog SplitCatalogSignature(std::string_view file);
std::string JoinCatalogSignature(std::string_view body, const Ed25519Signature& signature);

bool VerifyCatalogSignature(std::string_view body, const Ed25519Signature& signature,
                            const Ed25519PublicKey& key);

// Signs with an Ed25519 private key in PEM form (as "openssl genpkey -algorithm ed25519" writes).
std::optional<Ed25519Signature> SignCatalogBody(std::string_view body, std::string_view privateKeyPem);

// A public key as text: a PEM "PUBLIC KEY" block of an Ed25519 key, or the 32 raw key bytes in
// base64 (surrounding blanks ignored).
std::optional<Ed25519PublicKey> ParsePublicKeyText(std::string_view text);
std::string PublicKeyToBase64(const Ed25519PublicKey& key);
// The public half of a PEM private key, as base64 of the raw bytes and as a PEM block.
std::optional<Ed25519PublicKey> PublicKeyOfPrivatePem(std::string_view privateKeyPem);
std::string PublicKeyToPem(const Ed25519PublicKey& key);

// Strict base64 (RFC 4648, with padding): nullopt on any character outside the alphabet.
std::optional<std::string> DecodeBase64(std::string_view text);
std::string EncodeBase64(std::string_view bytes);

}  // namespace updater
