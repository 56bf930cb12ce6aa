// The profile dialog offscreen: a friend's profile read-only and left unchanged, the own profile
// edited with its nickname check, the portrait default, and the portrait chooser's grid.
#include <gtest/gtest.h>

#include <QApplication>

#include "im/profile/CIMModifyUserPortrait.h"
#include "im/profile/CIMUserInfo.h"
#include "im/profile/ProfileRules.h"
#include "tests/im/WindowsUiSupport.h"
#include "ui/BalloonNotice.h"

namespace {

// Portrait "0" and sex "0" exercise the default portrait and the 男 label, and age 33 falls in age
// group "2" for the own-profile test.
IMContact Friend() {
    IMContact c;
    c.id = "10000002";
    c.nickname = "老王";
    c.fullName = "王五";
    c.sex = "0";
    c.age = "33";
    c.province = "广东";
    c.city = "深圳";
    c.portrait = "0";
    c.email = "wang@example.org";
    return c;
}

TEST(ProfileUi, FriendProfileIsShownReadOnlyAndStaysUnchanged) {
    IMContact bob = Friend();
    const IMContact before = bob;
    CIMUserInfo dialog;
    // The dialog works on the contact through this pointer, so the comparison with the earlier
    // copy shows whether anything was written back.
    dialog.profile = &bob;
    dialog.readOnly = true;
    dialog.Create();
    EXPECT_EQ(dialog.title.toStdString(), "好友详细资料");
    EXPECT_EQ(dialog.PortraitShown(), kFirstPortrait) << "portrait 0 shows the first portrait";
    EXPECT_TRUE(dialog.nickname_.isReadOnly());
    // In read-only mode the sex appears as a text label, and the editable choice is hidden.
    EXPECT_TRUE(dialog.sexText_.isVisible());
    EXPECT_FALSE(dialog.sex_.isVisible());
    EXPECT_EQ(dialog.sexText_.text().toStdString(), "男");
    EXPECT_EQ(dialog.provinceText_.text().toStdString(), "广东");
    EXPECT_TRUE(dialog.refresh_.isVisible());
    testsupport::Shot(dialog, "profile_friend");
    // A portrait click and OK on a read-only profile, with no chooser set, must leave the contact
    // as it was.
    dialog.OnPortraitClicked();
    dialog.OnOK();
    EXPECT_EQ(bob, before) << "showing a friend's profile changes nothing of it";

    // The sex as the profile gives it: "1" 女, none at all nothing.
    for (const auto& [sex, shown] : {std::pair<std::string, std::string>{"1", "女"}, {"", ""}}) {
        IMContact other = Friend();
        other.sex = sex;
        CIMUserInfo again;
        again.profile = &other;
        again.readOnly = true;
        again.Create();
        EXPECT_EQ(again.sexText_.text().toStdString(), shown) << '"' << sex << '"';
    }
}

TEST(ProfileUi, OwnProfileChecksTheNicknameAndStoresTheFields) {
    IMContact own = Friend();
    own.id = "10000001";
    own.province = "";
    CIMUserInfo dialog;
    dialog.profile = &own;
    dialog.readOnly = false;
    // The own portrait "0" is replaced during Create, so the chooser must be offered the first
    // portrait as its preset.
    dialog.choosePortrait = [](int preset) -> std::optional<int> {
        EXPECT_EQ(preset, kFirstPortrait);
        return 3240;
    };
    dialog.Create();
    EXPECT_EQ(dialog.title.toStdString(), "我的个人资料");
    EXPECT_EQ(own.portrait, "3226") << "the own portrait 0 becomes the first portrait";
    EXPECT_FALSE(dialog.imNumber_.isEnabled());
    EXPECT_EQ(dialog.age_.currentText().toStdString(), "33");
    // An empty province selects the first entry, and the city list then shows 北京.
    EXPECT_EQ(dialog.province_.currentIndex(), 0) << "no province: the first one";
    EXPECT_EQ(dialog.city_.currentText().toStdString(), "北京");

    const struct {
        std::string nickname;
        std::string balloon;  // empty: accepted
    } cases[] = {{"", "昵称不能为空！"}, {"六个中文字啊", "昵称太长！"}, {"五个中文字", ""}};
    for (const auto& c : cases) {
        // Balloons from the previous case are closed first, so the last open balloon, if any,
        // comes from this OnOK. An empty expected text means the nickname was accepted and no
        // balloon opened.
        for (CBalloonMsgWnd* b : OpenBalloons()) {
            b->RequestClose();
            b->Tick();
        }
        QApplication::processEvents();
        dialog.nickname_.setText(QString::fromStdString(c.nickname));
        dialog.OnOK();
        QApplication::processEvents();
        const auto open = OpenBalloons();
        EXPECT_EQ(open.isEmpty() ? std::string() : open.back()->Text(), c.balloon) << c.nickname;
    }
    // The accepted nickname is stored, and the age group is derived from the age 33.
    EXPECT_EQ(own.nickname, "五个中文字");
    EXPECT_EQ(own.age, "33");
    EXPECT_EQ(own.ageGroup, "2");
    EXPECT_EQ(own.sex, "0");
    EXPECT_FALSE(own.province.empty());
    EXPECT_FALSE(own.city.empty());

    CIMUserInfo again;
    again.profile = &own;
    again.readOnly = false;
    again.choosePortrait = [](int) -> std::optional<int> { return 3240; };
    again.Create();
    // The chooser's answer, 3240, is both shown and written back into the profile as text.
    again.OnPortraitClicked();
    EXPECT_EQ(again.PortraitShown(), 3240);
    EXPECT_EQ(own.portrait, "3240");
    testsupport::Shot(again, "profile_own");
}

TEST(ProfileUi, PortraitChooserGrid) {
    // The dialog opens with portrait 0 as its preset, and portraitNumber keeps that 0 until a
    // portrait is hit.
    CIMModifyUserPortrait dialog(0);
    dialog.Create();
    const auto& items = dialog.Grid().Items();
    ASSERT_EQ(items.size(), static_cast<std::size_t>(kPortraitCount));
    EXPECT_EQ(items.front().imageId, 3226);
    EXPECT_EQ(items.back().imageId, 3269);
    // Index 5 starts the second row at y 60. The last item, index 43, sits in column 3 of row 8,
    // at (180, 480).
    EXPECT_EQ(items[5].rect.topLeft(), QPoint(0, 60));
    EXPECT_EQ(items.back().rect.topLeft(), QPoint(180, 480));
    // Portraits are 40 pixels wide within a 60-pixel pitch, so (57, 57) lies in the gap after the
    // first portrait and selects nothing.
    dialog.Grid().ClickAt(QPoint(57, 57));  // between portraits (40 pixels in a 60 pitch)
    EXPECT_EQ(dialog.portraitNumber, 0);
    // Index 7 maps to image 3226 + 7 = 3233.
    dialog.Grid().ClickAt(items[7].rect.center());
    EXPECT_EQ(dialog.portraitNumber, 3233);
    testsupport::Shot(dialog, "profile_portraits");
}

}  // namespace
