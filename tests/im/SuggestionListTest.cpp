// The people-you-may-know list: one row per person, its two lines, and what a point hits.
#include <gtest/gtest.h>

#include "core/im/IMSuggestionList.h"

namespace {

IMContact Person(const std::string& id, const std::string& nickname, const std::string& phone) {
    IMContact c;
    c.id = id;
    c.nickname = nickname;
    c.telephone = phone;
    return c;
}

// A candidate whose id is already listed is refused, and the first row keeps its data. A candidate
// with an empty nickname and phone is still added.
TEST(SuggestionList, SamePersonTwiceShowsOneRow) {
    IMSuggestionList list;
    EXPECT_TRUE(list.AddCandidate(Person("20000001", "Ann", "139")));
    EXPECT_FALSE(list.AddCandidate(Person("20000001", "Ann again", "")));
    EXPECT_TRUE(list.AddCandidate(Person("20000002", "", "")));
    ASSERT_EQ(list.Rows().size(), 2u);
    EXPECT_EQ(list.Rows()[0].contact.nickname, "Ann");
    // Each row is 70 high plus 10 more in total: 2 × 70 + 10 = 150.
    EXPECT_EQ(list.ContentHeight(), 2 * 70 + 10);
}

TEST(SuggestionList, Lines) {
    // An empty nickname is shown as 未命名. The nickname is not escaped, and two spaces and the id in
    // parentheses follow it.
    EXPECT_EQ(IMSuggestionList::Line1(Person("20000002", "", "")), "未命名  (20000002)");
    EXPECT_EQ(IMSuggestionList::Line1(Person("20000002", "<b>x</b>", "")), "<b>x</b>  (20000002)");
    EXPECT_EQ(IMSuggestionList::Line2(Person("20000002", "", "139")), "  tel:139");
}

// Rows start at y = 1 and are 70 high, so row 1 begins at 71 and y = 141 is past the last row. x =
// 395 lies right of the rows' end at 390 and hits nothing.
TEST(SuggestionList, HitTests) {
    IMSuggestionList list;
    list.AddCandidate(Person("1", "", ""));
    list.AddCandidate(Person("2", "", ""));
    const int width = 400;  // rows end at 390
    struct Case {
        int x, y, row;
        IMSuggestionList::Button button;
    };
    // Buttons sit 15 below a row's top, with chat at 390 − 140 and add at 390 − 80. At 40 below
    // the top, the same x hits no button.
    const Case cases[] = {
        {10, 10, 0, IMSuggestionList::kNoButton},
        {390 - 140, 1 + 15, 0, IMSuggestionList::kChatButton},
        {390 - 80, 1 + 15, 0, IMSuggestionList::kAddButton},
        {390 - 80, 71 + 15, 1, IMSuggestionList::kAddButton},
        {390 - 80, 71 + 40, 1, IMSuggestionList::kNoButton},
        {395, 10, -1, IMSuggestionList::kNoButton},
        {10, 141, -1, IMSuggestionList::kNoButton},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.RowAt(c.x, c.y, width), c.row) << c.x << "," << c.y;
        EXPECT_EQ(list.ButtonAt(c.x, c.y, width), c.button) << c.x << "," << c.y;
    }
    // Hover reports whether the hover state changed. It returns true when the add button becomes
    // hovered, false one pixel further on the same button, and true again when leaving the list
    // clears the hover.
    EXPECT_TRUE(list.Hover(390 - 80, 71 + 15, width));
    EXPECT_EQ(list.Rows()[1].hoveredButton, IMSuggestionList::kAddButton);
    EXPECT_FALSE(list.Hover(390 - 79, 71 + 15, width));
    EXPECT_TRUE(list.Hover(-1, -1, width));
    EXPECT_FALSE(list.Rows()[1].hover);
}

}  // namespace
