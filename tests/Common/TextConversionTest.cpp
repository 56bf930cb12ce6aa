// UTF-8 <-> wide <-> GBK byte forms, and the byte/unit counts the limits use.
#include <gtest/gtest.h>

#include "Common/Contract.h"
#include "Common/TextConversion.h"

namespace {

struct GbkCase {
    const char* utf8;
    const char* gbkHex;
};

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(TextConversion, GbkByteFormRoundTrips) {
    const GbkCase cases[] = {
        {"abc", "616263"}, {"中", "D6D0"},    {"你好", "C4E3BAC3"}, {"深圳，", "C9EEDBDAA3AC"},
        {"€", "A2E3"},     {"😀", "9439FC36"},  // outside the BMP: GB18030 four-byte form, nothing lost
    };
    for (const auto& c : cases) {
        const auto gbk = Utf8ToGbk(c.utf8);
        ASSERT_TRUE(gbk) << c.utf8;
        EXPECT_EQ(Hex(*gbk), c.gbkHex) << c.utf8;
        EXPECT_EQ(GbkToUtf8(*gbk).value_or("?"), c.utf8);
        EXPECT_EQ(GbkByteLength(c.utf8), gbk->size()) << c.utf8;
    }
}

TEST(TextConversion, InvalidInputIsRejectedOrReplacedNeverDropped) {
    EXPECT_FALSE(Utf8ToGbk("\xFF\xFE"));
    EXPECT_FALSE(GbkToUtf8("\xD6"));  // a lead byte without its trail
    EXPECT_EQ(GbkToUtf8Lenient("a\xFF"
                               "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(GbkToUtf8Lenient("\xD6\xD0"), "中");  // GBK read as GBK
    EXPECT_EQ(GbkToUtf8Lenient("中"), "中");        // valid UTF-8 kept
}

TEST(TextConversion, WideCoversAllUtf8Lengths) {
    const std::string text = "a\xC3\xA9中😀";  // 1, 2, 3 and 4 byte sequences
    const std::wstring wide = AnsiToWide(text);
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_EQ(wide[1], L'\u00E9');
    EXPECT_EQ(static_cast<unsigned>(wide[3]), 0x1F600u);
    EXPECT_EQ(WideToAnsi(wide), text);
    EXPECT_EQ(Utf16Length(text), 5u);
    EXPECT_EQ(AnsiToWide("\xC0\x80"), L"\uFFFD\uFFFD");  // overlong form is not a character
}

TEST(TextConversion, CheckedConversionsThrowContractCheck) {
    EXPECT_EQ(COMM::WideStringToNarrowString(L""), "");
    EXPECT_THROW(COMM::NarrowStringToWideString("\xFF"), COMM::contract_check);
    EXPECT_THROW(COMM::WideStringToNarrowString(std::wstring(1, static_cast<wchar_t>(0xD800))),
                 COMM::contract_check);
    try {
        COMM::NarrowStringToWideString("\xFF");
    } catch (const COMM::contract_check& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Check exception: .\\StringManipulations.cpp (213), "
                                              "COMM::NarrowStringToWideString, addr = 0x",
                                              0),
                  0u)
            << e.what();
    }
}

TEST(TextConversion, AnsiUtf8PairIsIdentityUpToZero) {
    std::string out;
    const char bytes[] = "ab\0cd";
    AnsiToUtf8(out, bytes, 5);
    EXPECT_EQ(out, "ab");
    Utf8ToAnsi("中文", out, 6);
    EXPECT_EQ(out, "中文");
}

TEST(TextConversion, TruncateNeverSplitsACharacter) {
    EXPECT_EQ(TruncateToGbkBytes("ab中文", 3), "ab");
    EXPECT_EQ(TruncateToGbkBytes("ab中文", 4), "ab中");
    EXPECT_EQ(TruncateToGbkBytes("abc", 10), "abc");
}

}  // namespace
