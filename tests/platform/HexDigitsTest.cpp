// The hexadecimal digits shared by the settings file and the registry store.
#include <gtest/gtest.h>

#include <string>

#include "platform/HexDigits.h"

using platform::AppendHexByte;
using platform::HexByteValue;
using platform::HexDigitValue;

// Each case pairs a character with the value HexDigitValue must return, or -1 for anything that is
// not a hex digit; '/', ':', '@', '`', 'G' and 'g' sit right beside the digit ranges, so they
// check that each range edge is exact.
TEST(HexDigits, DigitsOfEitherCaseAndNothingElse) {
    struct Case {
        char c;
        int value;
    };
    const Case cases[] = {{'0', 0},  {'9', 9},  {'A', 10}, {'F', 15},  {'a', 10},
                          {'f', 15}, {'G', -1}, {'g', -1}, {'/', -1},  {':', -1},
                          {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}, {'\xff', -1}};
    for (const Case& c : cases) {
        // The failure message prints the character as an unsigned number, so that '\0' and '\xff'
        // show up readably.
        EXPECT_EQ(HexDigitValue(c.c), c.value) << int(static_cast<unsigned char>(c.c));
    }
    // The high digit comes first: '7','f' gives 7*16+15 = 127. A bad digit on either side gives
    // -1.
    EXPECT_EQ(HexByteValue('7', 'f'), 127);
    EXPECT_EQ(HexByteValue('F', 'F'), 255);
    EXPECT_EQ(HexByteValue('x', '1'), -1);
    EXPECT_EQ(HexByteValue('1', 'x'), -1);
}

// Every byte is written as two upper-case digits and reads back as itself.
TEST(HexDigits, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        AppendHexByte(all, static_cast<std::uint8_t>(b));
    }
    ASSERT_EQ(all.size(), 512u);
    // Bytes 0, 1 and 2 come out as "000102", and 254 and 255 as "FEFF". No lower-case digit
    // appears anywhere in the 512 characters.
    EXPECT_EQ(all.substr(0, 6), "000102");
    EXPECT_EQ(all.substr(all.size() - 4), "FEFF");
    EXPECT_EQ(all.find_first_of("abcdef"), std::string::npos);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(HexByteValue(all[2 * b], all[2 * b + 1]), b);
    }
}
