// The contact tree's model: group order and captions, layout and hit tests, selection and hover,
// unread marks, portrait ids, names and tooltips, and what a drop changes.
#include <gtest/gtest.h>

#include "core/im/IMTreeModel.h"

namespace {

IMContact Contact(const std::string& id, const std::string& group) {
    IMContact c;
    c.id = id;
    c.group = group;
    return c;
}

// AddContactItem refuses a record that is already in the tree and a record whose group has no
// node, and AddGroup on an existing name returns that same group. After layout, the captions list
// the groups with the stranger group last, each followed by its row count in brackets.
TEST(TreeModel, StrangersLastAndCaptions) {
    IMTreeModel tree;
    tree.AddGroup("A");
    IMContact a1 = Contact("1", "A"), a2 = Contact("2", "A"), a3 = Contact("3", "A"),
              s = Contact("9", kStrangerGroup);
    for (IMContact* c : {&a1, &a2, &a3, &s}) {
        EXPECT_TRUE(tree.AddContactItem(c));
    }
    EXPECT_FALSE(tree.AddContactItem(&a1)) << "the same record twice";
    IMContact orphan = Contact("5", "Nowhere");
    EXPECT_FALSE(tree.AddContactItem(&orphan));
    EXPECT_EQ(tree.AddGroup("A"), tree.FindGroup("A"));

    tree.Layout(200);
    std::vector<std::string> names;
    for (const auto& g : tree.Groups()) {
        names.push_back(g->Caption());
    }
    // The first caption is a group the tree holds without any AddGroup call; it shows [0] because
    // no contact was added to it.
    EXPECT_EQ(names, (std::vector<std::string>{"社区好友 [0]", "A [3]", "陌生人 [1]"}));
    tree.FindGroup("A")->expanded = true;
    tree.Layout(200);
    // Expanding the group and laying out again leaves the count in its caption unchanged.
    EXPECT_EQ(tree.FindGroup("A")->Caption(), "A [3]");
}

TEST(TreeModel, LayoutHitTestsAndSelection) {
    IMTreeModel tree;
    IMContact a = Contact("1", kDefaultGroup), b = Contact("2", kDefaultGroup);
    tree.AddContactItem(&a);
    tree.AddContactItem(&b);
    // A click on the header expands; rows are 25 high below the 27-pixel header.
    tree.Layout(200);
    // A press at y=5 lands on the default group's header, so it returns no row and expands that
    // group. The second Layout then returns 27 for that header, 25 for each of the two rows, and
    // 27 for the other header: 104.
    EXPECT_EQ(tree.Press(50, 5, true), nullptr);
    const int height = tree.Layout(200);
    EXPECT_EQ(height, 27 + 2 * 25 + 27);
    struct Case {
        int y;
        const char* row;  // null: no row
    };
    // Rows start at y=28, which is one pixel of top offset plus the 27-pixel header. Row "1"
    // covers 28..52 and row "2" starts at 53. y=78 is 1+27+50, the first pixel past row "2", so it
    // hits no row.
    const Case cases[] = {
        {5, nullptr}, {1 + 27, "1"}, {1 + 27 + 24, "1"}, {1 + 27 + 25, "2"}, {1 + 77, nullptr}};
    for (const Case& c : cases) {
        IMContactRow* row = tree.RowAt(50, c.y);
        EXPECT_EQ(row ? row->contact->id : std::string(), c.row ? c.row : "") << c.y;
    }
    // x=5 lies in the left indent, so no row is hit there even at a row's height.
    EXPECT_EQ(tree.RowAt(5, 30), nullptr) << "the indent is not the row";

    // y=58 falls inside the second row (53..77); the press returns that row and selects it.
    IMContactRow* second = tree.Press(50, 1 + 27 + 30, false);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->selected);
    // A press on the first row moves the group's single selection, so the second row loses it.
    tree.Press(50, 1 + 27 + 5, false);
    EXPECT_FALSE(second->selected) << "the group's previous selection is cleared";

    // The first hover over the second row returns true. A point one pixel lower in the same row
    // returns false.
    EXPECT_TRUE(tree.Hover(50, 1 + 27 + 30));
    EXPECT_FALSE(tree.Hover(50, 1 + 27 + 31));
    // SelectHovered selects the row under the last hover, which is the second row again.
    tree.SelectHovered();
    EXPECT_TRUE(second->selected);
    // Removing b must clear both the hover and the group's selection, since each of them pointed
    // at b's row.
    tree.RemoveContactItem(b);
    EXPECT_EQ(tree.HoveredRow(), nullptr) << "no pointer to a removed row remains";
    EXPECT_EQ(tree.FocusGroup()->selectedRow, nullptr);
}

TEST(TreeModel, UnreadMarks) {
    IMTreeModel tree;
    IMContact a = Contact("1", kDefaultGroup), b = Contact("2", kDefaultGroup);
    tree.AddContactItem(&a);
    tree.AddContactItem(&b);
    // Marking the same contact twice still counts one unread contact.
    tree.MarkContactUnread("1");
    tree.MarkContactUnread("1");
    EXPECT_EQ(tree.UnreadContactCount(), 1);
    tree.MarkContactUnread("2");
    tree.MarkGroupUnread(kDefaultGroup);
    IMContactGroup* group = tree.FindGroup(kDefaultGroup);
    // One Tick turns the unread group's blink phase on and moves the marked row's wiggle phase to
    // 1.
    tree.Tick();
    EXPECT_TRUE(group->blinkPhase);
    EXPECT_EQ(tree.FindContactItem("1")->wigglePhase, 1);

    // ClearGroupUnread keeps the group flag while any of its rows is still unread. Only after "2"
    // is cleared does the flag drop, and marking the group again sets it once more.
    tree.ClearContactUnread("1");
    tree.ClearGroupUnread(kDefaultGroup);
    EXPECT_TRUE(group->unread) << "another row is still unread";
    tree.ClearContactUnread("2");
    tree.ClearGroupUnread(kDefaultGroup);
    EXPECT_FALSE(group->unread);
    tree.MarkGroupUnread(kDefaultGroup);
    EXPECT_TRUE(group->unread);
}

TEST(TreeModel, PortraitIdsNamesAndTooltips) {
    // Portrait numbers 3226..3270 count as loaded images; any other number is treated as missing.
    auto loaded = [](int id) { return id >= 3226 && id <= 3270; };
    struct Case {
        const char* portrait;
        const char* sex;
        int image;
    };
    // "3250" is loaded and used as it is. "0", "999", "5000", "x" and the empty string all fall
    // back by sex: "1" gives 3248, while "0" or an empty sex gives 3247.
    const Case cases[] = {{"3250", "0", 3250}, {"0", "1", 3248}, {"999", "1", 3248}, {"999", "0", 3247},
                          {"5000", "1", 3248}, {"", "", 3247},   {"x", "1", 3248}};
    for (const Case& c : cases) {
        IMContact contact;
        contact.portrait = c.portrait;
        contact.sex = c.sex;
        EXPECT_EQ(IMTreeModel::PortraitImage(contact, loaded), c.image) << c.portrait << "/" << c.sex;
    }
    // DisplayName takes the remark name first, then the nickname, then the IM number.
    IMContact c = Contact("20000001", kDefaultGroup);
    EXPECT_EQ(IMTreeModel::DisplayName(c), "20000001");
    c.nickname = "nick";
    EXPECT_EQ(IMTreeModel::DisplayName(c), "nick");
    c.name = "remark";
    EXPECT_EQ(IMTreeModel::DisplayName(c), "remark");
    // The portrait tooltip shows the IM number and the nickname, not the remark name, followed by
    // the status text for presence 3.
    c.presence = 3;
    EXPECT_EQ(IMTreeModel::PortraitToolTip(c), "IM：20000001 ( nick )\n状态：请勿打扰");
    EXPECT_EQ(IMTreeModel::SignatureToolTip(c), "");
    // The signature tooltip is empty without status text; with status text, that text is inserted
    // as it stands, markup included.
    c.statusText = "<b>sig</b>";
    EXPECT_EQ(IMTreeModel::SignatureToolTip(c), "个性签名:<b>sig</b>");
}

// A drop on a group header expands that group but moves no contact: a keeps its group, and the
// default group keeps its one row.
TEST(TreeModel, DropOnlyExpandsTheTarget) {
    IMTreeModel tree;
    tree.AddGroup("A");
    IMContact a = Contact("1", kDefaultGroup);
    tree.AddContactItem(&a);
    // After the expand and CollapseAll, every group is collapsed, so the header of "A" sits right
    // below the default header at y=28.
    tree.FindGroup(kDefaultGroup)->expanded = true;
    tree.CollapseAll();
    tree.Layout(200);
    tree.Drop(50, 1 + 27 + 5);  // the header of "A"
    EXPECT_TRUE(tree.FindGroup("A")->expanded);
    EXPECT_EQ(a.group, kDefaultGroup);
    EXPECT_EQ(tree.FindGroup(kDefaultGroup)->rows.size(), 1u);
}

}  // namespace
