// The chat window's send checks (their order, the byte limit counted as GBK), the tabs and their
// pages, and the face picker's geometry.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "im/chat/ChatRules.h"
#include "im/chat/ChatTabs.h"
#include "im/chat/EmoticonGrid.h"

namespace {

// Joins n copies of piece; n of zero or less gives an empty string.
std::string Repeat(const std::string& piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += piece;
    }
    return s;
}

// The 300 limit counts GBK bytes: a Latin letter counts 1 and "中" counts 2, though it is 3 bytes
// in UTF-8. So 150 × 2 = 300 passes, 149 × 2 + 2 = 300 passes, and 150 × 2 + 1 = 301 is refused.
// An empty text is refused as Empty.
TEST(ChatSendCheck, LimitsCountGbkBytes) {
    const struct {
        std::string text;
        SendCheck expected;
    } cases[] = {
        {Repeat("a", 300), SendCheck::Ok},
        {Repeat("a", 301), SendCheck::TooLong},
        {Repeat("中", 150), SendCheck::Ok},
        {Repeat("中", 151), SendCheck::TooLong},
        {Repeat("中", 149) + "ab", SendCheck::Ok},
        {Repeat("中", 150) + "a", SendCheck::TooLong},
        {"", SendCheck::Empty},
    };
    // With all three state flags true, only the text decides the result.
    const SendState ok{true, true, true};
    for (const auto& c : cases) {
        EXPECT_EQ(CheckSend(ok, c.text), c.expected) << c.text.size() << " bytes of UTF-8";
    }
    EXPECT_EQ(SendRefusalText(SendCheck::TooLong), "发送内容太多，请分批发送！");
}

// The SendState fields are checked in order: the first false flag gives NotReady, then NoContact,
// then TooFast. The text checks run only after all three pass.
TEST(ChatSendCheck, ChecksComeInOrder) {
    // One byte over the limit, so the only way these cases pass is when a state check decides
    // ahead of the length check.
    const std::string tooLong = Repeat("a", 301);
    const struct {
        SendState state;
        std::string text;
        SendCheck expected;
        std::string balloon;
        int icon;
    } cases[] = {
        // Offline wins over everything: the user hears that nothing went out.
        {{false, false, false}, "", SendCheck::NotReady, "已离线，消息未能发送，请重新登录后再发送！", 2},
        {{false, true, true}, "hi", SendCheck::NotReady, "已离线，消息未能发送，请重新登录后再发送！", 2},
        {{true, false, false}, "", SendCheck::NoContact, "请先从社区好友里选择一个聊天对象！", 2},
        // Pacing comes before the text checks: the text stays for the next try.
        {{true, true, false}, "", SendCheck::TooFast, "发送消息频率过快哦，休息会吧！", 0},
        {{true, true, false}, tooLong, SendCheck::TooFast, "发送消息频率过快哦，休息会吧！", 0},
        {{true, true, true}, "", SendCheck::Empty, "发送内容不能为空，请重新输入！", 0},
        {{true, true, true}, tooLong, SendCheck::TooLong, "发送内容太多，请分批发送！", 0},
        {{true, true, true}, "hi", SendCheck::Ok, "", 0},
    };
    // Ok has an empty refusal text, so the icon is compared only for refusals.
    for (const auto& c : cases) {
        const SendCheck check = CheckSend(c.state, c.text);
        EXPECT_EQ(check, c.expected);
        EXPECT_EQ(SendRefusalText(check), c.balloon);
        if (!c.balloon.empty()) {
            EXPECT_EQ(SendRefusalIcon(check), c.icon);
        }
    }
}

// CollectMessages matches the contact id exactly and keeps arrival order, so "100000020" is left
// out. The tuple order is body, a flag, time, contact id, name.
TEST(ChatMessages, CollectedPerContactInArrivalOrderWithHeaders) {
    std::vector<IMChatMessage> all = {
        {"{}", 0, "10:00:01", "10000002", "Bob"},
        {"{}", 1, "10:00:02", "10000003", ""},
        {"{}", 1, "10:00:03", "10000002", ""},
        {"{}", 0, "10:00:04", "100000020", ""},  // a longer number is another contact
        {"{}", 0, "10:00:05", "10000002", ""},
    };
    const auto shown = CollectMessages(all, "10000002");
    ASSERT_EQ(shown.size(), 3u);
    // A message flagged 0 takes its own name, or the contact id when the name is empty ("10000002
    // 10:00:05"). A message flagged 1 takes the given own nickname, or the own IM number when that
    // nickname is empty. The header is the name, two spaces, then the time.
    EXPECT_EQ(MessageHeader(*shown[0], "我", "10000001"), "Bob  10:00:01");
    EXPECT_EQ(MessageHeader(*shown[1], "我", "10000001"), "我  10:00:03");
    EXPECT_EQ(MessageHeader(*shown[1], "", "10000001"), "10000001  10:00:03");
    EXPECT_EQ(MessageHeader(*shown[2], "我", "10000001"), "10000002  10:00:05");
}

// Contacts live in a deque because push_back on a deque keeps earlier elements' references valid,
// and the tabs hold those references.
class ChatTabsTest : public ::testing::Test {
protected:
    IMContact& Contact(const std::string& id) {
        contacts_.push_back(IMContact{});
        contacts_.back().id = id;
        return contacts_.back();
    }
    // Lists the four visible tab slots of the current page, with "-" for an empty slot.
    static std::vector<std::string> SlotIds(const ChatTabs& tabs) {
        std::vector<std::string> ids;
        for (IMContact* c : tabs.TabSlots()) {
            ids.push_back(c ? c->id : "-");
        }
        return ids;
    }
    std::deque<IMContact> contacts_;
};

// Each Open puts the newest contact in the first slot. A fifth Open leaves page 1 with 5, 4, 3, 2
// and pushes the oldest, "1", alone onto page 2.
TEST_F(ChatTabsTest, FifthContactPushesTheFourthToPageTwo) {
    ChatTabs tabs;
    for (const char* id : {"1", "2", "3", "4"}) {
        tabs.Open(Contact(id));
    }
    EXPECT_EQ(SlotIds(tabs), (std::vector<std::string>{"4", "3", "2", "1"}));
    tabs.Open(Contact("5"));
    EXPECT_EQ(tabs.PageCount(), 2);
    EXPECT_EQ(tabs.Page(), 1);
    EXPECT_EQ(SlotIds(tabs), (std::vector<std::string>{"5", "4", "3", "2"}));
    EXPECT_EQ(tabs.Current()->id, "5");
    // Pages are numbered from 1. PrevPage fails on page 1, NextPage selects the only tab on page
    // 2, and there is no page 3.
    EXPECT_FALSE(tabs.PrevPage());
    ASSERT_TRUE(tabs.NextPage());
    EXPECT_EQ(SlotIds(tabs), (std::vector<std::string>{"1", "-", "-", "-"}));
    EXPECT_EQ(tabs.Current()->id, "1");
    EXPECT_FALSE(tabs.NextPage());
}

// Opening an IM number that is already open returns to page 1, moves that contact to the first
// slot and swaps in the new record. The open count stays at 5, and Current points at the new
// record.
TEST_F(ChatTabsTest, ReopeningFromPageTwoReturnsToPageOneFirst) {
    ChatTabs tabs;
    for (const char* id : {"1", "2", "3", "4", "5"}) {
        tabs.Open(Contact(id));
    }
    ASSERT_TRUE(tabs.NextPage());
    IMContact again;
    again.id = "3";  // another record of the same IM number
    tabs.Open(again);
    EXPECT_EQ(tabs.Page(), 1);
    EXPECT_EQ(SlotIds(tabs), (std::vector<std::string>{"3", "5", "4", "2"}));
    EXPECT_EQ(tabs.OpenContacts().size(), 5u);
    EXPECT_EQ(tabs.Current(), &again);
}

TEST_F(ChatTabsTest, ClosingStepsBackAndTheLastCloseEmptiesEverything) {
    ChatTabs tabs;
    for (const char* id : {"1", "2", "3", "4", "5"}) {
        tabs.Open(Contact(id));
    }
    ASSERT_TRUE(tabs.NextPage());
    // Closing the only tab on page 2 drops back to page 1.
    tabs.CloseCurrent();  // "1", alone on page 2
    EXPECT_EQ(tabs.Page(), 1);
    EXPECT_EQ(SlotIds(tabs), (std::vector<std::string>{"5", "4", "3", "2"}));
    // Select takes a slot index starting at 0, so slot 2 of 5, 4, 3, 2 is "3". Index 4 is past the
    // four slots and fails.
    EXPECT_TRUE(tabs.Select(2));
    EXPECT_EQ(tabs.Current()->id, "3");
    EXPECT_FALSE(tabs.Select(3 + 1));
    EXPECT_TRUE(tabs.Close("3"));
    EXPECT_FALSE(tabs.Close("3"));
    // Close succeeds once per id, and the later slots shift left over the gap.
    EXPECT_EQ(SlotIds(tabs), (std::vector<std::string>{"5", "4", "2", "-"}));
    for (const char* id : {"5", "4", "2"}) {
        EXPECT_TRUE(tabs.Close(id));
    }
    // After the last close there is no current contact. The next Open starts again on page 1.
    EXPECT_EQ(tabs.Current(), nullptr);
    EXPECT_EQ(SlotIds(tabs), (std::vector<std::string>{"-", "-", "-", "-"}));
    tabs.Open(Contact("6"));
    EXPECT_EQ(tabs.Page(), 1);
    EXPECT_EQ(tabs.Current()->id, "6");
}

// Cells are 26 pixels wide and step by 25, so neighbours share a one-pixel border. Frame 119 is
// column 14, row 7: 350..376 by 175..201. The face area of cell 16 lies inside its 25..51 frame,
// at 27..48.
TEST(EmoticonGridTest, PickerIsFifteenByEightCellsSharingBorders) {
    const EmoticonGrid grid(EmoticonGrid::kPickerWidth, EmoticonGrid::kPickerHeight);
    EXPECT_EQ(grid.Columns(), 15);
    EXPECT_EQ(grid.Rows(), 8);
    EXPECT_EQ(grid.Frame(0), (EmoticonGrid::Rect{0, 0, 26, 26}));
    EXPECT_EQ(grid.Frame(1), (EmoticonGrid::Rect{25, 0, 51, 26}));
    EXPECT_EQ(grid.Frame(15), (EmoticonGrid::Rect{0, 25, 26, 51}));
    EXPECT_EQ(grid.Frame(119), (EmoticonGrid::Rect{350, 175, 376, 201}));
    EXPECT_EQ(grid.FaceArea(16), (EmoticonGrid::Rect{27, 27, 48, 48}));
    // The shared border belongs to the next cell: x=24 is still cell 0 and x=25 is cell 1. y=199
    // is row 7, giving 105, and a negative x gives -1.
    const struct {
        int x, y, index;
    } hits[] = {{0, 0, 0},     {24, 24, 0},     {25, 0, 1}, {374, 0, 14},
                {0, 199, 105}, {374, 199, 119}, {-1, 5, -1}};
    for (const auto& h : hits) {
        EXPECT_EQ(grid.IndexAt(h.x, h.y), h.index) << h.x << "," << h.y;
    }
    EXPECT_EQ(grid.HoverFrame(16), (EmoticonGrid::Rect{25, 25, 51, 51}));
}

// The picker is as tall as the rows its faces fill: no row of empty cells below the last face,
// one row of empty cells without faces, never more than the full eight rows.
TEST(EmoticonGridTest, PickerHeightFollowsTheRowsTheFacesFill) {
    // The height is rows × 25 + 1, where rows is faces divided by 15 and rounded up, kept between
    // 1 and 8. So 16 faces make 2 rows (51 pixels), 0 faces still make 1 row (26), and 120 or more
    // faces stop at 8 rows (201).
    const struct {
        std::size_t faces;
        int height;
        int rows;
    } cases[] = {{0, 26, 1},   {1, 26, 1},    {15, 26, 1},   {16, 51, 2},   {40, 76, 3},   {45, 76, 3},
                 {46, 101, 4}, {119, 201, 8}, {120, 201, 8}, {121, 201, 8}, {5000, 201, 8}};
    for (const auto& c : cases) {
        const int height = EmoticonGrid::PickerHeightFor(c.faces);
        EXPECT_EQ(height, c.height) << c.faces << " faces";
        const EmoticonGrid grid(EmoticonGrid::kPickerWidth, height);
        EXPECT_EQ(grid.Rows(), c.rows) << c.faces << " faces";
        EXPECT_EQ(grid.Columns(), 15);
        // The last frame's bottom equals the height, so no strip of empty pixels is left under the
        // grid.
        EXPECT_EQ(grid.Frame(grid.Cells() - 1).bottom, height) << "the last frame ends at the edge";
    }
}

// The number comes from a file name made only of digits, with an optional extension. Any other
// name gives 0, and dots in folder names don't matter ("/opt/q.d/faces/3" gives 3).
TEST(EmoticonGridTest, FaceNumberComesFromTheFileName) {
    const struct {
        std::string path;
        int number;
    } cases[] = {{"/opt/q/faces/12.gif", 12}, {"/opt/q/faces/7.gif", 7},   {"/opt/q/faces/smile.gif", 0},
                 {"/opt/q.d/faces/3", 3},     {"/opt/q/faces/12a.gif", 0}, {"", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(FaceNumberFromPath(c.path), c.number) << c.path;
    }
}

}  // namespace
