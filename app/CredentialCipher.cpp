// Two-key EDE over the credential DES convention.
#include "app/CredentialCipher.h"

#include <cstring>

// Takes the 8 key bytes from offset on, zero-filled past the key's end. A 10-byte key gives the
// second schedule its bytes 8 and 9 followed by six zeros.
DesKeySchedule CredentialCipher::ScheduleFor(std::string_view key, std::size_t offset) {
    std::uint8_t bytes[8] = {};
    for (std::size_t i = 0; i < 8 && offset + i < key.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(key[offset + i]);
    }
    return DesKeySchedule(bytes, DesConvention::credential);
}

CredentialCipher::CredentialCipher(std::string_view key)
    : first_(ScheduleFor(key, 0)), second_(ScheduleFor(key, 8)) {}

int CredentialCipher::Run(const std::uint8_t* input, std::uint8_t* output, bool decrypt, int length) const {
    if (!input || !output || length <= 0) {
        return -1;
    }
    // The count rounds up: length 20 gives 3 blocks, and the last holds 4 input bytes and 4 zeros,
    // so 24 output bytes are written.
    const int blocks = (length + 7) / 8;
    for (int b = 0; b < blocks; ++b) {
        std::uint8_t block[8] = {};
        const int available = length - 8 * b < 8 ? length - 8 * b : 8;
        // Each block is copied out before its output is written, so input and output may be the
        // same buffer.
        std::memcpy(block, input + 8 * b, static_cast<std::size_t>(available));
        if (!decrypt) {
            first_.Encrypt(block, block);
            if (triple_) {
                second_.Decrypt(block, block);
                first_.Encrypt(block, block);
            }
        } else {
            // Decryption runs the steps in reverse: decrypt with the first key, encrypt with the
            // second, then decrypt with the first.
            first_.Decrypt(block, block);
            if (triple_) {
                second_.Encrypt(block, block);
                first_.Decrypt(block, block);
            }
        }
        std::memcpy(output + 8 * b, block, 8);
    }
    return 0;
}
