// The settings file's credential cipher: two-key triple DES (encrypt-decrypt-encrypt) in the
// credential bit convention of DesCore.h, block by block (no chaining), with a 16-byte key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/DesCore.h"

class CredentialCipher {
public:
    // The key the settings file was always written with; PreferenceSetting::CredentialKey holds it.
    static constexpr const char* kDefaultKey = "PoRtUmB";

    // The key material is the first 16 bytes of `key`, padded with zero bytes: bytes 0-7 are the
    // first key, bytes 8-15 the second.
    explicit CredentialCipher(std::string_view key = kDefaultKey);

    // Processes ceil(length / 8) blocks. Only `length` bytes of `input` are read (the rest of a
    // last partial block counts as zero); ceil(length / 8) * 8 bytes of `output` are written.
    // The buffers may be the same. -1 when a buffer is missing or length is not positive, else 0.
    int Run(const std::uint8_t* input, std::uint8_t* output, bool decrypt, int length) const;

private:
    static DesKeySchedule ScheduleFor(std::string_view key, std::size_t offset);
    DesKeySchedule first_;
    DesKeySchedule second_;
    bool triple_ = true;
};
