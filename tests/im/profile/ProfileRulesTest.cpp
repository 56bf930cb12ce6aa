// The own profile's nickname check, age groups, the portrait shown, and the portrait grid.
#include <gtest/gtest.h>

#include "im/profile/ProfileRules.h"

namespace {

// Each Chinese character counts two bytes and each ASCII letter one, against a ten-byte limit:
// five characters make 10 bytes and pass, six make 12 and fail, ten letters pass and eleven fail,
// and four characters plus one letter make 9.
TEST(ProfileRulesTest, NicknameLengthCountsGbkBytes) {
    const struct {
        std::string nickname;
        NicknameCheck expected;
        std::string balloon;
    } cases[] = {
        {"五个中文字", NicknameCheck::Ok, ""}, {"六个中文字啊", NicknameCheck::TooLong, "昵称太长！"},
        {"abcdefghij", NicknameCheck::Ok, ""}, {"abcdefghijk", NicknameCheck::TooLong, "昵称太长！"},
        {"四个中字a", NicknameCheck::Ok, ""},  {"", NicknameCheck::Empty, "昵称不能为空！"},
    };
    for (const auto& c : cases) {
        const NicknameCheck check = CheckNickname(c.nickname);
        EXPECT_EQ(check, c.expected) << c.nickname;
        EXPECT_EQ(NicknameRefusalText(check), c.balloon);
    }
}

// The groups split at 22/23, 30/31 and 40/41: ages 16 to 22 give "0", 23 to 30 give "1", 31 to 40
// give "2", and 41 and above give "3".
TEST(ProfileRulesTest, AgeGroupBoundaries) {
    const struct {
        int age;
        const char* group;
    } cases[] = {{16, "0"}, {22, "0"}, {23, "1"}, {30, "1"}, {31, "2"}, {40, "2"}, {41, "3"}, {60, "3"}};
    for (const auto& c : cases) {
        EXPECT_EQ(AgeGroupFor(c.age), c.group) << c.age;
    }
}

// Zero, empty, negative, non-numeric and partly numeric texts all fall back to 3226, while a
// number within the portrait range is used as it stands.
TEST(ProfileRulesTest, PortraitShownForAPortraitText) {
    const struct {
        std::string text;
        int image;
    } cases[] = {{"0", 3226},   {"", 3226},     {"-5", 3226},  {"abc", 3226},
                 {"12x", 3226}, {"3240", 3240}, {"3269", 3269}};
    for (const auto& c : cases) {
        EXPECT_EQ(PortraitImageFor(c.text), c.image) << c.text;
    }
}

TEST(ProfileRulesTest, PortraitGridFiveColumnsAtSixtyPixels) {
    EXPECT_EQ(PortraitCellOf(0), (PortraitCell{0, 0}));
    EXPECT_EQ(PortraitCellOf(4), (PortraitCell{240, 0}));
    EXPECT_EQ(PortraitCellOf(5), (PortraitCell{0, 60}));
    EXPECT_EQ(PortraitCellOf(kPortraitCount - 1), (PortraitCell{180, 480}));  // 9 rows, the last with 4
}

}  // namespace
