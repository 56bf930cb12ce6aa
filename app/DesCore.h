// The DES block transformation in two bit conventions: the standard one (FIPS 46-3) and the one
// of the settings file's credential cipher, which shares every table with it.
//
// The credential convention differs in three points: bytes become bits least significant bit
// first (and back), each S-box value is emitted least significant bit first, and the halves are
// not exchanged after the last round (decryption runs the rounds backwards instead).
#pragma once

#include <array>
#include <cstdint>

enum class DesConvention { standard, credential };

class DesKeySchedule {
public:
    DesKeySchedule(const std::uint8_t (&key)[8], DesConvention convention);

    // Transforms one 8-byte block (in and out may be the same buffer).
    void Encrypt(const std::uint8_t* in, std::uint8_t* out) const;
    void Decrypt(const std::uint8_t* in, std::uint8_t* out) const;

private:
    void Transform(const std::uint8_t* in, std::uint8_t* out, bool decrypt) const;

    DesConvention convention_;
    std::array<std::array<std::uint8_t, 48>, 16> roundKeys_{};
};
