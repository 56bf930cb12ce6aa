// What the friend dialogs accept: IM number and request text, group names, remark names.
#include <gtest/gtest.h>

#include "core/im/FriendDialogRules.h"

namespace {

// Joins n copies of s, so a case can state its text's length in characters.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

TEST(FriendDialogRules, AddContact) {
    struct Case {
        std::string number, text, message;
    };
    // The number must be exactly eight characters, not bytes: eight Chinese characters pass
    // although UTF-8 makes them 24 bytes. An '@', '/', space or line break fails even at eight.
    // Request text allows 20 units, and each emoji counts as two, so 11 of them make 22 and are
    // refused.
    const Case cases[] = {
        {"", "", "请输入用户名"},
        {"1234567", "", "用户名为8位数字"},
        {"123456789", "", "用户名为8位数字"},
        {"abcdefgh", "", ""},  // only the length is the rule
        {"20000001", "", ""},
        {"好友八个字的号码", "", ""},
        {"1234567@", "", "用户名为8位数字"},  // would address another server
        {"1234/567", "", "用户名为8位数字"},
        {"1234 567", "", "用户名为8位数字"},
        {"1234\n567", "", "用户名为8位数字"},
        {"12345678", Repeat("好", 20), ""},
        {"12345678", Repeat("好", 21), "请求消息20字以内"},
        {"12345678", Repeat("a", 20), ""},
        {"12345678", Repeat("😀", 11), "请求消息20字以内"},  // a pair of units each
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckAddContact(c.number, c.text), c.message) << c.number << " / " << c.text;
    }
}

TEST(FriendDialogRules, GroupAndRemarkNames) {
    EXPECT_EQ(CheckNewGroupName("陌生人"), "此分组为系统分组，无法创建");
    EXPECT_EQ(CheckNewGroupName(""), "请输入分组名称");
    EXPECT_EQ(CheckNewGroupName("社区好友"), "");

    struct Case {
        std::string preset, text;
        RemarkCheck result;
    };
    // A remark equal to the preset, or empty, cancels. Up to 10 characters is accepted and 11 is
    // refused. Refuse is the only result that sets the message.
    const Case cases[] = {
        {"old", "old", RemarkCheck::Cancel},
        {"old", "", RemarkCheck::Cancel},
        {"old", Repeat("好", 10), RemarkCheck::Accept},
        {"old", Repeat("好", 11), RemarkCheck::Refuse},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(CheckRemarkName(c.preset, c.text, &message), c.result) << c.text;
        EXPECT_EQ(message, c.result == RemarkCheck::Refuse ? "备注名10字以内" : "");
    }
}

}  // namespace
