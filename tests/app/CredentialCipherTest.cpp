// The DES tables against the standard known answers, and the credential cipher built on them.
#include "app/CredentialCipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "app/DesCore.h"

namespace {

// Reads the first 16 hex digits into 8 bytes, two digits per byte through stoi in base 16. A
// non-hex pair makes stoi throw.
void FromHex(const char* hex, std::uint8_t (&out)[8]) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
    }
}

// Upper-case digits, high nibble first, so 0x85 gives "85", matching the spelling of the expected
// vectors.
std::string ToHex(const std::uint8_t* bytes, std::size_t size) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Known answers of FIPS 46-3 DES (each also checked against OpenSSL's DES): the textbook example
// and vectors of the initial-permutation, variable-key, permutation and substitution tests of
// NIST SP 800-17, which between them exercise IP, E, P, PC-1, PC-2, the shift schedule and the
// eight S-boxes.
TEST(DesTables, StandardKnownAnswers) {
    // Each field holds 16 hex digits, one 8-byte DES block.
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
        {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
        // Variable plaintext (IP and E tables).
        {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
        {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
        {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
        // Variable key (PC-1, PC-2 and the shifts).
        {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
        {"4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
        {"0101010101010180", "0000000000000000", "9CC62DF43B6EED74"},
        // Permutation P.
        {"1046913489980131", "0000000000000000", "88D55E54F54C97B4"},
        {"1007103489988020", "0000000000000000", "0C0CC00C83EA48FD"},
        // Substitution tables.
        {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
        {"07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A"},
        {"3849674C2602319E", "51454B582DDF440A", "7178876E01F19B2A"},
        {"04B915BA43FEB5B6", "42FD443059577FA2", "AF37FB421F8C4095"},
        {"0113B970FD34F2CE", "059B5E0851CF143A", "86A560F10EC6D85B"},
        {"0170F175468FB5E6", "0756D8E0774761D2", "0CD3DA020021DC09"},
        {"43297FAD38E373FE", "762514B829BF486A", "EA676B2CB7DB2B7A"},
        {"07A7137045DA2A16", "3BDD119049372802", "DFD64A815CAF1A0F"},
        {"04689104C2FD3B2F", "26955F6835AF609A", "5C513C9C4886C088"},
        {"37D06BB516CB7546", "164D5E404F275232", "0A2AEEAE3FF4AB77"},
        {"1F08260D1AC2465E", "6B056E18759F5CCA", "EF1BF03E5DFA575A"},
        {"584023641ABA6176", "004BD6EF09176062", "88BF0DB6D70DEE56"},
        {"025816164629B007", "480D39006EE762F2", "A1F9915541020B56"},
        {"49793EBC79B3258F", "437540C8698F3CFA", "6FBF1CAFCFFD0556"},
        {"4FB05E1515AB73A7", "072D43A077075292", "2F22E49BAB7CA1AC"},
        {"49E95D6D4CA229BF", "02FE55778117F12A", "5A6B612CC26CCE4A"},
        {"018310DC409B26D6", "1D9D5C5018F728C2", "5F4C038ED12B2E41"},
        {"1C587F1C13924FEF", "305532286D6F295A", "63FAC0D034D9F793"},
    };
    // Each vector is encrypted and compared, then the ciphertext is decrypted in place, with block
    // as both input and output. This checks the tables in both directions and covers in-place
    // decryption.
    for (const Case& c : cases) {
        std::uint8_t key[8];
        std::uint8_t plain[8];
        std::uint8_t block[8];
        FromHex(c.key, key);
        FromHex(c.plain, plain);
        const DesKeySchedule des(key, DesConvention::standard);
        des.Encrypt(plain, block);
        EXPECT_EQ(ToHex(block, 8), c.cipher) << "key " << c.key;
        des.Decrypt(block, block);
        EXPECT_EQ(ToHex(block, 8), c.plain) << "key " << c.key;
    }
}

// Seed 7 makes the 200 rounds repeat exactly. Lengths run from 1 to 48 bytes inside 64-byte zeroed
// buffers, so every byte past the length stays zero in each buffer.
TEST(CredentialCipher, DecryptUndoesEncryptOnRandomData) {
    std::mt19937 random(7);
    const CredentialCipher cipher;
    for (int round = 0; round < 200; ++round) {
        const int length = 1 + static_cast<int>(random() % 48);
        std::vector<std::uint8_t> plain(64, 0);
        for (int i = 0; i < length; ++i) {
            plain[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(random());
        }
        std::vector<std::uint8_t> sealed(64, 0);
        // A false flag seals and true opens, and 0 means success. The sealed output covers whole
        // 8-byte blocks.
        ASSERT_EQ(cipher.Run(plain.data(), sealed.data(), false, length), 0);
        EXPECT_NE(sealed, plain);
        std::vector<std::uint8_t> opened(64, 0);
        // Opening takes the length rounded up to whole blocks. For example, 13 becomes (13 + 7) /
        // 8 * 8 = 16. The zero bytes the last block was read with come back as zeros, so all 64
        // bytes match plain.
        ASSERT_EQ(cipher.Run(sealed.data(), opened.data(), true, (length + 7) / 8 * 8), 0);
        EXPECT_EQ(opened, plain);
    }
}

// Sealing into a separate buffer and sealing in place must give the same 16 bytes.
TEST(CredentialCipher, WorksInPlaceAndBlockByBlock) {
    const CredentialCipher cipher;
    std::uint8_t buffer[16] = {'p', 'a', 's', 's', 'w', 'o', 'r', 'd',
                               'p', 'a', 's', 's', 'w', 'o', 'r', 'd'};
    std::uint8_t copy[16];
    ASSERT_EQ(cipher.Run(buffer, copy, false, 16), 0);
    ASSERT_EQ(cipher.Run(buffer, buffer, false, 16), 0);
    EXPECT_EQ(std::memcmp(buffer, copy, 16), 0);
    // No chaining: equal plaintext blocks give equal ciphertext blocks.
    EXPECT_EQ(std::memcmp(buffer, buffer + 8, 8), 0);
}

// A null input, a null output, or a length of zero or below gives -1.
TEST(CredentialCipher, RejectsMissingBuffersAndEmptyLengths) {
    const CredentialCipher cipher;
    std::uint8_t block[8] = {};
    EXPECT_EQ(cipher.Run(nullptr, block, false, 8), -1);
    EXPECT_EQ(cipher.Run(block, nullptr, false, 8), -1);
    EXPECT_EQ(cipher.Run(block, block, false, 0), -1);
    EXPECT_EQ(cipher.Run(block, block, true, -8), -1);
}

// Three bytes seal to the same full block as those bytes followed by five zeros. The output buffer
// must therefore hold 8 bytes even for a 3-byte input.
TEST(CredentialCipher, ThePartialLastBlockIsReadAsZeros) {
    const CredentialCipher cipher;
    const std::uint8_t three[3] = {'a', 'b', 'c'};
    const std::uint8_t padded[8] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
    std::uint8_t fromThree[8];
    std::uint8_t fromPadded[8];
    ASSERT_EQ(cipher.Run(three, fromThree, false, 3), 0);
    ASSERT_EQ(cipher.Run(padded, fromPadded, false, 8), 0);
    EXPECT_EQ(std::memcmp(fromThree, fromPadded, 8), 0);
}

// The default cipher seals like the one given the first named key, while a different key gives
// another block. Run's results are not checked here.
TEST(CredentialCipher, TheKeyMatters) {
    const std::uint8_t plain[8] = {'s', 'e', 'c', 'r', 'e', 't', 0, 0};
    std::uint8_t a[8];
    std::uint8_t b[8];
    std::uint8_t c[8];
    CredentialCipher().Run(plain, a, false, 8);
    CredentialCipher("PoRtUmB").Run(plain, b, false, 8);
    CredentialCipher("OtherKey").Run(plain, c, false, 8);
    EXPECT_EQ(std::memcmp(a, b, 8), 0);
    EXPECT_NE(std::memcmp(a, c, 8), 0);
}

}  // namespace
