// Catalog signatures and the configured key: what verifies and what must not.
#include "updater/CatalogSignature.h"
#include "updater/TrustedKey.h"

#include "UpdaterTestSupport.h"
#include "tests/support/PeerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace updater {
namespace {

using updatertest::KeyPair;
using updatertest::MakeKeyPair;

// The signature covers the body byte for byte. Another key fails, and flipping the low bit of the
// first, middle or last byte fails as well.
TEST(CatalogSignature, SignedCatalogVerifiesAndAnyChangeBreaksIt) {
    const KeyPair key = MakeKeyPair();
    const std::string body = updatertest::CatalogXml({{"quillo", "new"}});
    const std::string file = updatertest::SignedCatalog(body, key);

    SignedCatalog split = SplitCatalogSignature(file);
    ASSERT_TRUE(split.signature);
    EXPECT_EQ(split.body, body);
    EXPECT_TRUE(VerifyCatalogSignature(split.body, *split.signature, key.publicKey));

    EXPECT_FALSE(VerifyCatalogSignature(split.body, *split.signature, MakeKeyPair().publicKey))
        << "other key";
    for (std::size_t at : {std::size_t{0}, body.size() / 2, body.size() - 1}) {
        std::string tampered = split.body;
        tampered[at] ^= 0x01;
        EXPECT_FALSE(VerifyCatalogSignature(tampered, *split.signature, key.publicKey)) << "byte " << at;
    }
    // Content slipped in after the signed part (but before the signature) is signed-over bytes.
    std::string appended = body + "<releases PackageLink=\"x\"/>\n";
    // Joining the old signature to a longer body gives a well-formed file whose body no longer
    // matches the signature, so verification fails.
    SignedCatalog moved = SplitCatalogSignature(updater::JoinCatalogSignature(appended, *split.signature));
    EXPECT_FALSE(VerifyCatalogSignature(moved.body, *moved.signature, key.publicKey));
}

// A signature counts only on the last line, on a line of its own, with complete and valid base64.
// A missing final newline is accepted.
TEST(CatalogSignature, OnlyAWellFormedLastLineCountsAsSignature) {
    const KeyPair key = MakeKeyPair();
    const std::string body = updatertest::CatalogXml({{"a", "x"}});
    const std::string file = updatertest::SignedCatalog(body, key);
    // Everything after the body: the signature line together with its newline.
    const std::string line = file.substr(body.size());

    struct Case {
        const char* label;
        std::string text;
        bool signature;
    } cases[] = {
        {"signed", file, true},
        {"without final newline", file.substr(0, file.size() - 1), true},
        {"unsigned", body, false},
        {"text after the signature", file + "<x/>\n", false},
        {"signature not on a line of its own", body.substr(0, body.size() - 1) + line, false},
        {"base64 cut short", body + line.substr(0, 20) + line.substr(21), false},
        {"bad base64 character", body + "<!-- ed25519:" + std::string(86, '*') + "== -->\n", false},
        {"empty", "", false},
    };
    // The cases cover cut base64, a bad character, text after the signature, and the empty text.
    for (const Case& c : cases) {
        SignedCatalog split = SplitCatalogSignature(c.text);
        EXPECT_EQ(split.signature.has_value(), c.signature) << c.label;
        // When no signature is found, the body is the whole input unchanged, including any
        // trailing text or a misplaced signature line.
        if (!c.signature) {
            EXPECT_EQ(split.body, c.text) << c.label;
        }
    }
}

// The parser accepts raw base64, with surrounding whitespace, or a PEM public key. It rejects
// empty text, base64 missing its first four characters, a private key, and a PEM with too little
// data.
TEST(CatalogSignature, PublicKeyTextForms) {
    const KeyPair key = MakeKeyPair();
    const std::string base64 = PublicKeyToBase64(key.publicKey);
    const std::string pem = PublicKeyToPem(key.publicKey);
    EXPECT_EQ(ParsePublicKeyText(base64), key.publicKey);
    EXPECT_EQ(ParsePublicKeyText("  " + base64 + "\n"), key.publicKey);
    EXPECT_EQ(ParsePublicKeyText(pem), key.publicKey);
    EXPECT_EQ(PublicKeyOfPrivatePem(key.privatePem), key.publicKey);
    EXPECT_FALSE(ParsePublicKeyText(""));
    EXPECT_FALSE(ParsePublicKeyText(base64.substr(4)));
    // 31 bytes is one short of the 32 bytes of an Ed25519 public key.
    EXPECT_FALSE(ParsePublicKeyText(EncodeBase64(std::string(31, 'k'))));
    EXPECT_FALSE(ParsePublicKeyText(key.privatePem)) << "a private key is not a public key";
    EXPECT_FALSE(ParsePublicKeyText("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"));
}

// Decoding requires full groups of four, allows '=' only at the end, and rejects whitespace,
// newlines and extra padding. The empty string decodes to empty.
TEST(CatalogSignature, Base64IsStrict) {
    EXPECT_EQ(DecodeBase64("aGk="), "hi");
    EXPECT_EQ(DecodeBase64("aGVsbG8h"), "hello!");
    EXPECT_EQ(DecodeBase64(""), "");
    for (const char* bad : {"aGk", "aG=k", "a=Gk", "aGk=\n", "aG k", "aGk==="}) {
        EXPECT_FALSE(DecodeBase64(bad)) << bad;
    }
}

// An environment value wins over the config file when both exist. A null or empty value falls
// through to the file, and with no file the state is missing.
TEST(TrustedKey, EnvironmentFirstThenConfigFile) {
    const KeyPair fromEnv = MakeKeyPair();
    const KeyPair fromFile = MakeKeyPair();
    testsupport::TempDir config;
    std::filesystem::create_directories(config.File("quillo"));

    EXPECT_EQ(LoadTrustedKey(nullptr, config.path()).state, TrustedKey::State::missing);
    EXPECT_EQ(LoadTrustedKey("", config.path()).state, TrustedKey::State::missing);

    ASSERT_TRUE(testsupport::WriteTextFile(config.File(kPublicKeyFile), PublicKeyToPem(fromFile.publicKey)));
    TrustedKey file = LoadTrustedKey(nullptr, config.path());
    ASSERT_EQ(file.state, TrustedKey::State::ok);
    EXPECT_EQ(file.key, fromFile.publicKey);

    const std::string envText = PublicKeyToBase64(fromEnv.publicKey);
    TrustedKey env = LoadTrustedKey(envText.c_str(), config.path());
    ASSERT_EQ(env.state, TrustedKey::State::ok);
    EXPECT_EQ(env.key, fromEnv.publicKey);

    // An unreadable environment value is reported as unreadable, even though the file still holds
    // a good key; it does not fall through to the file.
    EXPECT_EQ(LoadTrustedKey("not a key", config.path()).state, TrustedKey::State::unreadable);
    ASSERT_TRUE(testsupport::WriteTextFile(config.File(kPublicKeyFile), "garbage"));
    TrustedKey bad = LoadTrustedKey(nullptr, config.path());
    EXPECT_EQ(bad.state, TrustedKey::State::unreadable);
    // source records the path of the file that held the unreadable key.
    EXPECT_EQ(bad.source, config.File(kPublicKeyFile));
}

}  // namespace
}  // namespace updater
