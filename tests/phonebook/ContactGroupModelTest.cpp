// The phone book's groups: look-ups, merges, removal, hit testing and menu enabling.
#include <gtest/gtest.h>

#include "phonebook/model/ContactGroupModel.h"

namespace {

// Builds a record with only id, name and phone set. The phone defaults to "1", so every contact
// made here without a phone shares that number, which the IsNumberInPhoneBook("1") check below
// relies on.
ContactRecord Contact(int id, const std::string& name, const std::string& phone = "1") {
    ContactRecord r;
    r.id = id;
    r.name = name;
    r.phone = phone;
    return r;
}

// Collects a group's row names in their stored order, so a comparison checks order as well as
// membership. The group is dereferenced unchecked and must not be null.
std::vector<std::string> Names(const ContactGroupItem* group) {
    std::vector<std::string> names;
    for (const auto& row : group->contacts) {
        names.push_back(row->record.name);
    }
    return names;
}

// The model starts with six folded groups. They are listed in display order, not id order: id 2
// comes before id 1.
TEST(ContactGroupModelTest, SixFixedGroupsInDisplayOrder) {
    ContactGroupModel book;
    std::vector<std::pair<std::string, int>> groups;
    for (const auto& g : book.Groups()) {
        groups.emplace_back(g->name, g->id);
        EXPECT_FALSE(g->expanded);
    }
    const std::vector<std::pair<std::string, int>> expected = {{"好友", 2}, {"家人", 1}, {"同事", 3},
                                                               {"同学", 4}, {"网友", 5}, {"其它", 6}};
    EXPECT_EQ(groups, expected);
}

// The lookup returns the last group (id 6) for any id outside 1..6, including 0, negative and
// too-large ids, so these cases never get null.
TEST(ContactGroupModelTest, FindGroupByIdFallsBackToTheLastGroup) {
    ContactGroupModel book;
    const struct {
        int id;
        const char* name;
    } cases[] = {{2, "好友"}, {1, "家人"}, {6, "其它"}, {0, "其它"}, {9, "其它"}, {-1, "其它"}};
    for (const auto& c : cases) {
        // The ASSERT stops the case before the next line dereferences a null result, and the
        // streamed id names the failing case.
        ASSERT_NE(book.FindGroupById(c.id), nullptr) << c.id;
        EXPECT_EQ(book.FindGroupById(c.id)->name, c.name) << c.id;
    }
}

// Names must match whole: a trailing space, the empty string, an English word or a one-character
// prefix all give null.
TEST(ContactGroupModelTest, FindGroupByNameIsExact) {
    ContactGroupModel book;
    const struct {
        const char* name;
        int id;  // 0: none
    } cases[] = {{"同学", 4}, {"家人", 1}, {"同学 ", 0}, {"", 0}, {"Others", 0}, {"其", 0}};
    for (const auto& c : cases) {
        ContactGroupItem* g = book.FindGroupByName(c.name);
        // A null result maps to 0 so it compares against the cases marked 0.
        EXPECT_EQ(g ? g->id : 0, c.id) << c.name;
    }
    // Adding by a name that names no group reports false.
    EXPECT_FALSE(book.AddContactToGroupByName("nope", Contact(1, "a")));
}

// The first merge puts ids 10 and 11 in group 1. Groups 0 and 9, which are not among the fixed
// ids, both land in group 6 in the order given. The second merge skips id 10 in group 1, so
// "renamed" does not replace "mum", and appends id 12. Id 10 is still added to group 3, because
// known ids are checked per group.
TEST(ContactGroupModelTest, MergeSkipsKnownIdsPerGroupAndPutsUnknownGroupsInOthers) {
    ContactGroupModel book;
    book.MergeContactGroups({{1, "", {Contact(10, "mum"), Contact(11, "dad")}},
                             {0, "", {Contact(20, "nogroup")}},
                             {9, "", {Contact(21, "stray")}}});
    // Download, then the add reply repeating id 10 in its group and carrying it in another group,
    // and a changed name for a known id.
    book.MergeContactGroups(
        {{1, "", {Contact(10, "renamed"), Contact(12, "sis")}}, {3, "", {Contact(10, "mum")}}});
    EXPECT_EQ(Names(book.FindGroupById(1)), (std::vector<std::string>{"mum", "dad", "sis"}));
    EXPECT_EQ(Names(book.FindGroupById(3)), (std::vector<std::string>{"mum"}));
    EXPECT_EQ(Names(book.FindGroupById(6)), (std::vector<std::string>{"nogroup", "stray"}));
    // Every contact here took the default phone "1", and none has "2".
    EXPECT_TRUE(book.IsNumberInPhoneBook("1"));
    EXPECT_FALSE(book.IsNumberInPhoneBook("2"));
}

// A fixture with the 家人 group expanded and holding three rows, laid out.
class HitTestFixture : public ::testing::Test {
protected:
    // Layout runs after the group is expanded, because the tops and heights checked below include
    // the three open rows.
    void SetUp() override {
        book.MergeContactGroups({{1, "", {Contact(1, "a"), Contact(2, "b"), Contact(3, "c")}}});
        family = book.FindGroupById(1);
        family->expanded = true;
        book.Layout();
    }
    ContactGroupModel book;
    ContactGroupItem* family = nullptr;
};

// Headers are 27 high and rows 22 high, starting at y 1. Group 2 spans 1..27, the family header
// starts at 28, and the family height is 27 + 66 = 93, so group 3 starts at 28 + 93 = 121. That is
// why y 27 still hits group 2 and y 28 hits the family.
TEST_F(HitTestFixture, LayoutStacksHeadersAndExpandedRows) {
    EXPECT_EQ(book.FindGroupById(2)->top, 1);
    EXPECT_EQ(family->top, 28);
    EXPECT_EQ(family->height, 27 + 3 * 22);
    EXPECT_EQ(book.FindGroupById(3)->top, 28 + 27 + 66);
    EXPECT_EQ(book.GroupAtY(28), family);
    EXPECT_EQ(book.GroupAtY(27), book.FindGroupById(2));
    EXPECT_EQ(family->ContactAtY(family->RowTop(1) + 5)->record.name, "b");
}

TEST_F(HitTestFixture, HeaderToggleAndRowSelection) {
    // A hit at this y counts as the header: it folds the group and returns no row.
    EXPECT_EQ(family->HitTest(family->top + 27), nullptr);
    EXPECT_FALSE(family->expanded);
    // The group is reopened so the following hits run against an open group again.
    family->expanded = true;
    ContactItem* b = family->HitTest(family->RowTop(1) + 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->record.name, "b");
    ContactItem* c = family->HitTest(family->RowTop(2) + 3);
    // Hitting row c moves the selection: b loses its flag, and the group's selected pointer
    // follows c.
    EXPECT_FALSE(b->selected);
    EXPECT_TRUE(c->selected);
    EXPECT_EQ(family->selected, c);
    // RowTop(3) lies past the last of the three rows, so nothing is hit.
    EXPECT_EQ(family->HitTest(family->RowTop(3) + 3), nullptr);
}

TEST_F(HitTestFixture, RemovalClearsHoverAndPressedOnlyForTheRemovedRow) {
    ContactItem* a = family->contacts.front().get();
    ContactItem* b = family->HitTest(family->RowTop(1) + 1);
    // Making the family current lets RemoveSelectedContact act on its selected row, b.
    book.SelectGroup(family);
    book.hovered = b;
    book.pressed = a;
    book.RemoveSelectedContact();
    // hovered pointed at the removed row b and is cleared. pressed pointed at a and survives.
    EXPECT_EQ(book.hovered, nullptr);
    EXPECT_EQ(book.pressed, a);
    EXPECT_EQ(family->selected, nullptr);
    EXPECT_EQ(Names(family), (std::vector<std::string>{"a", "c"}));
    book.RemoveSelectedContact();  // nothing selected: nothing happens
    EXPECT_EQ(family->contacts.size(), 2u);

    family->HitTest(family->RowTop(0) + 1);
    // This time pressed is the row being removed, so it must come back null.
    book.pressed = book.SelectedContact();
    book.RemoveSelectedContact();
    EXPECT_EQ(book.pressed, nullptr);
    EXPECT_EQ(Names(family), (std::vector<std::string>{"c"}));
}

// Nothing selected disables every command. A current group alone enables only newContact. A
// selected row enables all five.
TEST_F(HitTestFixture, MenuEnabling) {
    ContactMenuState none = book.MenuState();
    EXPECT_FALSE(none.call || none.sms || none.newContact || none.modify || none.remove);
    book.SelectGroup(family);
    ContactMenuState groupOnly = book.MenuState();
    EXPECT_TRUE(groupOnly.newContact);
    EXPECT_FALSE(groupOnly.call || groupOnly.sms || groupOnly.modify || groupOnly.remove);
    family->HitTest(family->RowTop(0) + 1);
    ContactMenuState row = book.MenuState();
    EXPECT_TRUE(row.call && row.sms && row.newContact && row.modify && row.remove);
}

// Switching the current group clears both the old group's pointer and its row's flag. The new
// group has no selected row, so SelectedContact is null.
TEST_F(HitTestFixture, SelectingAnotherGroupClearsThePreviousSelection) {
    family->HitTest(family->RowTop(0) + 1);
    book.SelectGroup(family);
    ContactGroupItem* friends = book.FindGroupById(2);
    book.SelectGroup(friends);
    EXPECT_EQ(family->selected, nullptr);
    EXPECT_FALSE(family->contacts.front()->selected);
    EXPECT_EQ(book.SelectedContact(), nullptr);
}

TEST_F(HitTestFixture, MoveOnlyToAnotherGroup) {
    family->HitTest(family->RowTop(1) + 1);
    book.SelectGroup(family);
    ContactGroupRecord move;
    // Moving to the row's own group or to null is refused.
    EXPECT_FALSE(book.MoveSelectedContact(family, move));
    EXPECT_FALSE(book.MoveSelectedContact(nullptr, move));
    // A successful move fills the record with the target group id and the moved contact, and moves
    // the row locally at once.
    ASSERT_TRUE(book.MoveSelectedContact(book.FindGroupById(5), move));
    EXPECT_EQ(move.grpid, 5);
    ASSERT_EQ(move.cons.size(), 1u);
    EXPECT_EQ(move.cons[0].id, 2);
    EXPECT_EQ(Names(family), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(Names(book.FindGroupById(5)), (std::vector<std::string>{"b"}));
    // The move left no selected row, so a further move is refused.
    EXPECT_FALSE(book.MoveSelectedContact(book.FindGroupById(4), move));  // nothing selected now
}

}  // namespace

#include "phonebook/model/MailAddress.h"

namespace {

// A single @ between a non-empty local part and a domain passes, including non-ASCII text. Each
// rejected case carries something beyond that bare form: a missing side, a second @, a query,
// escape, space, line break, fragment or path.
TEST(MailAddressTest, OnlyPlainAddressesAreOpened) {
    const struct {
        const char* address;
        bool plain;
    } cases[] = {{"a@b.cn", true},       {"张三@例子.中国", true}, {"", false},
                 {"ab.cn", false},       {"@b.cn", false},         {"a@", false},
                 {"a@b@c", false},       {"a@b.cn?cc=x@y", false}, {"a@b.cn&body=x", false},
                 {"a%40b@c", false},     {"a b@c", false},         {"a@b\r\nBcc:x", false},
                 {"a@b.cn#frag", false}, {"a@b/../x", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsPlainMailAddress(c.address), c.plain) << c.address;
    }
}

}  // namespace
