// Unpredictable tokens for tags, Call-IDs, branches and cnonces (OpenSSL's CSPRNG).
#pragma once

#include <cstdint>
#include <string>

namespace SipRandom {

// n random bytes as 2n lower-case hex digits.
std::string HexToken(int bytes);
// A random unsigned 32-bit number as decimal text (tags keep the operator's decimal look).
std::string DecimalToken();
std::uint64_t Uint64();

}  // namespace SipRandom
