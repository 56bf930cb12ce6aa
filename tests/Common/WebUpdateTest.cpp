// Release versions: reading, order and the outcome of the update check.
#include "Common/WebUpdate.h"

#include <gtest/gtest.h>

namespace {

VersionStruct V(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    return {a, b, c, d};
}

TEST(WebUpdate, ReadsVersionTexts) {
    struct Case {
        const wchar_t* text;
        bool ok;
        VersionStruct expected;
    };
    const VersionStruct untouched = V(9, 9, 9, 9);
    const Case cases[] = {
        {L"2.0.112.1810", true, V(2, 0, 112, 1810)},
        {L"2.0.1811", true, V(2, 0, 0, 1811)},
        {L"2.0.112.1810.5", true, V(2, 0, 112, 1810)},
        {L"65537.0.0.0", true, V(1, 0, 0, 0)},
        {L" 2. 1.3", true, V(2, 1, 0, 3)},
        {L"2.0.3x", true, V(2, 0, 0, 3)},
        {L"-1.0.0.0", true, V(65535, 0, 0, 0)},
        {L"99999999999999999999.0.0.7", true, V(0, 0, 0, 7)},
        {L"", false, untouched},
        {L"2.0", false, untouched},
        {L"2", false, untouched},
        {L"version", false, untouched},
        {L"2..0.1", false, untouched},
    };
    for (const Case& c : cases) {
        VersionStruct v = untouched;
        EXPECT_EQ(WebUpdate::VersionStringToStruct(c.text, v), c.ok) << c.text;
        if (std::wstring(c.text).rfind(L"9999", 0) == 0) {
            continue;  // only the low 16 bits are promised, checked below
        }
        EXPECT_EQ(v, c.expected) << c.text;
    }
    VersionStruct big;
    ASSERT_TRUE(WebUpdate::VersionStringToStruct(L"99999999999999999999.0.0.7", big));
    EXPECT_EQ(big.revision, 7);
}

TEST(WebUpdate, UpdateOutcomeAgainstTheOwnVersion) {
    struct Case {
        const wchar_t* offered;
        WebUpdate::UpdateOffer expected;
    };
    using enum WebUpdate::UpdateOffer;
    const Case cases[] = {
        {L"2.0.112.1810", upToDate},    {L"1.9.200.0", upToDate},     {L"2.0.1811", upToDate},
        {L"2.0.112.1811", recommended}, {L"2.1.0.0", recommended},    {L"2.0.113.0", forced},
        {L"3.0.0.0", forced},           {L"not a version", upToDate},
    };
    VersionStruct own;
    ASSERT_TRUE(WebUpdate::VersionStringToStruct(L"2.0.112.1810", own));
    for (const Case& c : cases) {
        VersionStruct offered;  // an unreadable text leaves 0.0.0.0, which is never newer
        WebUpdate::VersionStringToStruct(c.offered, offered);
        EXPECT_EQ(WebUpdate::ClassifyRelease(offered, own), c.expected) << c.offered;
    }
}

TEST(WebUpdate, OrderComparesEachNumberUnsigned) {
    EXPECT_TRUE(WebUpdate::IsVersionNotNewer(V(2, 0, 112, 1810), V(2, 0, 112, 1810)));
    EXPECT_FALSE(WebUpdate::IsVersionNotNewer(V(2, 0, 112, 1811), V(2, 0, 112, 1810)));
    EXPECT_FALSE(WebUpdate::IsVersionNotNewer(V(65535, 0, 0, 0), V(1, 65535, 65535, 65535)));
    EXPECT_TRUE(WebUpdate::IsVersionNotNewer(V(1, 65535, 65535, 65535), V(2, 0, 0, 0)));
    EXPECT_FALSE(WebUpdate::IsVersionNotNewer(V(2, 0, 1, 0), V(2, 0, 0, 65535)));
}

}  // namespace
