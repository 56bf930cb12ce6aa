// Ed25519 signing and checking of release catalogs with OpenSSL libcrypto.
#include "updater/CatalogSignature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace updater {
namespace {

// The signature line is exactly kOpen, 88 base64 characters and kClose, so 13 + 88 + 4 = 105
// characters. 88 is the padded base64 length of the 64 signature bytes: (64 + 2) / 3 * 4.
constexpr std::string_view kOpen = "<!-- ed25519:";
constexpr std::string_view kClose = " -->";
constexpr std::size_t kSignatureBase64Length = 88;

// Deleters that let unique_ptr free each OpenSSL object on every return path, early failures
// included.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Strips spaces, tabs, CR and LF at both ends; an empty or all-blank text gives an empty view. For
// "  ab\n", first is 2 and last is 3, so the result is "ab".
std::string_view Trim(std::string_view text) {
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Keeps the first private key of the PEM text only when it is an Ed25519 key, so an RSA or EC key
// yields nullptr instead of a key that signs differently.
PkeyPtr ReadPrivatePem(std::string_view pem) {
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) {
        return nullptr;
    }
    PkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
        return nullptr;
    }
    return key;
}

// length goes in as the buffer size and comes back as the bytes written; anything but exactly 32
// counts as failure.
std::optional<Ed25519PublicKey> RawPublicKey(EVP_PKEY* key) {
    Ed25519PublicKey raw{};
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key, raw.data(), &length) != 1 || length != raw.size()) {
        return std::nullopt;
    }
    return raw;
}

}  // namespace

// Every character is checked first; EVP_DecodeBlock then counts padded groups as full three-byte
// groups, so the padding count is subtracted afterwards.
std::optional<std::string> DecodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                     c == '/';
        // '=' is accepted only in the last two positions, and once one is seen every later
        // character must be '=' too. "QQ==" passes with padding 2, while "Q=Q=" fails at its
        // second character.
        if (c == '=' && i + 2 >= text.size()) {
            ++padding;
        } else if (!alpha || padding > 0) {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::string();
    }
    // Four characters give at most three bytes, so this is the largest possible output.
    std::string out(text.size() / 4 * 3, '\0');
    int written =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (written < 0 || static_cast<std::size_t>(written) < padding) {
        return std::nullopt;
    }
    // For "QQ==", EVP_DecodeBlock reports 3 bytes and padding is 2, leaving 1 byte.
    out.resize(static_cast<std::size_t>(written) - padding);
    return out;
}

std::string EncodeBase64(std::string_view bytes) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes. 64 bytes need 88 + 1; the resize then drops the NUL.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

// Starts with the whole file as body and no signature, and returns that unchanged whenever the
// last line is not a well-formed signature line.
SignedCatalog SplitCatalogSignature(std::string_view file) {
    SignedCatalog result;
    result.body = std::string(file);
    std::string_view rest = file;
    // One final newline is dropped so the search below finds the start of the signature line, not
    // the empty text after it.
    if (!rest.empty() && rest.back() == '\n') {
        rest.remove_suffix(1);
    }
    std::size_t lineStart = rest.rfind('\n');
    // With no newline before it, the whole file is the signature line and the signed body is
    // empty.
    lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    std::string_view line = rest.substr(lineStart);
    if (line.size() != kOpen.size() + kSignatureBase64Length + kClose.size() || !line.starts_with(kOpen) ||
        !line.ends_with(kClose)) {
        return result;
    }
    // Only 88 characters ending in exactly two '=' decode to 64 bytes (66 minus 2). Other padding
    // gives a wrong size and leaves the file unsigned.
    auto decoded = DecodeBase64(line.substr(kOpen.size(), kSignatureBase64Length));
    Ed25519Signature signature{};
    if (!decoded || decoded->size() != signature.size()) {
        return result;
    }
    std::copy(decoded->begin(), decoded->end(), signature.begin());
    // The body keeps the newline that ends the line before the signature, which is the byte
    // JoinCatalogSignature adds before signing.
    result.body = std::string(file.substr(0, lineStart));
    result.signature = signature;
    return result;
}

std::string JoinCatalogSignature(std::string_view body, const Ed25519Signature& signature) {
    std::string file(body);
    if (!file.empty() && file.back() != '\n') {
        // The signature line must start a line; the signed bytes must then end with this newline.
        file += '\n';
    }
    file += kOpen;
    file += EncodeBase64(std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()));
    file += kClose;
    file += '\n';
    return file;
}

bool VerifyCatalogSignature(std::string_view body, const Ed25519Signature& signature,
                            const Ed25519PublicKey& key) {
    // Builds the key straight from the 32 raw bytes. Ed25519 takes no digest, hence the null
    // digest and the one-shot EVP_DigestVerify over the whole body.
    PkeyPtr pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return false;
    }
    // Only a return of 1 is a valid signature; 0 and negative error codes both give false.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(body.data()), body.size()) == 1;
}

// An unreadable PEM, a key that is not Ed25519 or a signing error all yield nullopt.
std::optional<Ed25519Signature> SignCatalogBody(std::string_view body, std::string_view privateKeyPem) {
    PkeyPtr key = ReadPrivatePem(privateKeyPem);
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return std::nullopt;
    }
    Ed25519Signature signature{};
    std::size_t length = signature.size();
    // length goes in as 64 and must come back as 64.
    if (EVP_DigestSign(ctx.get(), signature.data(), &length,
                       reinterpret_cast<const unsigned char*>(body.data()), body.size()) != 1 ||
        length != signature.size()) {
        return std::nullopt;
    }
    return signature;
}

std::optional<Ed25519PublicKey> ParsePublicKeyText(std::string_view text) {
    // Blanks around the text are removed first, since strict base64 would reject them.
    text = Trim(text);
    // PEM is recognised by its opening dashes. Anything else is taken as base64 of the raw key and
    // must decode to exactly 32 bytes, which is 44 characters ending in one '='.
    if (text.starts_with("-----BEGIN")) {
        BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
        if (!bio) {
            return std::nullopt;
        }
        PkeyPtr key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
        if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
            return std::nullopt;
        }
        return RawPublicKey(key.get());
    }
    auto raw = DecodeBase64(text);
    Ed25519PublicKey key{};
    if (!raw || raw->size() != key.size()) {
        return std::nullopt;
    }
    std::copy(raw->begin(), raw->end(), key.begin());
    return key;
}

std::string PublicKeyToBase64(const Ed25519PublicKey& key) {
    return EncodeBase64(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

std::optional<Ed25519PublicKey> PublicKeyOfPrivatePem(std::string_view privateKeyPem) {
    PkeyPtr key = ReadPrivatePem(privateKeyPem);
    return key ? RawPublicKey(key.get()) : std::nullopt;
}

std::string PublicKeyToPem(const Ed25519PublicKey& key) {
    PkeyPtr pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!pkey || !bio || PEM_write_bio_PUBKEY(bio.get(), pkey.get()) != 1) {
        return {};
    }
    char* data = nullptr;
    // BIO_get_mem_data points into the BIO's own buffer, so the text is copied before the BIO is
    // freed; an empty string means the key could not be written.
    long length = BIO_get_mem_data(bio.get(), &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace updater
