// Labels (formats, gradient bands, clicks and links, flashing) and the prompt edit box.
#include <gtest/gtest.h>

#include <QTest>
#include <QUrl>

#include "UiTestSupport.h"
#include "ui/CLabel.h"
#include "ui/CXEditPrompt.h"
#include "ui/LinkOpener.h"

namespace {

// Each case pairs a static style and a text with the draw format expected for them. Under
// SS_CENTERIMAGE a one-line text is centred vertically as a single line, but "two\r\nlines" keeps
// only DT_CENTER. A tab adds DT_EXPANDTABS under SS_LEFT and does not under the single-line format
// of the last case.
TEST(LabelTest, FormatFollowsTheStyleAndTheText) {
    struct Case {
        UINT style;
        const char* text;
        UINT format;
    };
    const Case cases[] = {
        {SS_LEFT, "余额", DT_WORDBREAK},
        {SS_LEFT, "a\tb", DT_WORDBREAK | DT_EXPANDTABS},
        {SS_CENTER, "x", DT_CENTER | DT_WORDBREAK},
        {SS_RIGHT, "x", DT_RIGHT | DT_WORDBREAK},
        {SS_LEFTNOWORDWRAP, "x", DT_LEFT},
        {SS_CENTERIMAGE, "one line", DT_CENTER | DT_VCENTER | DT_SINGLELINE},
        {SS_CENTERIMAGE, "two\r\nlines", DT_CENTER},
        {SS_CENTERIMAGE | SS_CENTER, "a\tb", DT_CENTER | DT_VCENTER | DT_SINGLELINE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CLabel::ComputeFormat(c.style, c.text), c.format) << c.style << " " << c.text;
    }
}

// A band is width / 100 pixels wide, at least one, so narrow gradients get one band per pixel.
TEST(LabelTest, GradientHasAtMostAHundredBandsTheLastRunningToTheEdge) {
    auto bands = CLabel::GradientBands(50, RGB(0, 0, 0), RGB(255, 255, 255));
    ASSERT_EQ(bands.size(), 50u);
    for (const auto& b : bands) {
        EXPECT_EQ(b.right - b.left, 1);
    }
    // Worked case: 250 / 100 = 2 pixels a band, so 99 bands end at 198 and the last takes the
    // remaining 52. Band 50 is halfway, so its red is 200 * 50 / 100 = 100.
    bands = CLabel::GradientBands(250, RGB(0, 0, 0), RGB(200, 100, 0));
    ASSERT_EQ(bands.size(), 100u);
    for (std::size_t i = 0; i + 1 < bands.size(); ++i) {
        EXPECT_EQ(bands[i].right - bands[i].left, 2);
    }
    EXPECT_EQ(bands.back().left, 198);
    EXPECT_EQ(bands.back().right, 250);  // 52 pixels
    EXPECT_EQ(bands.front().colour, RGB(0, 0, 0));
    EXPECT_EQ(GetRValue(bands[50].colour), 100);
    EXPECT_EQ(CLabel::GradientBands(1, 0, 0xFFFFFF).size(), 1u);
    EXPECT_TRUE(CLabel::GradientBands(0, 0, 0xFFFFFF).empty());
}

TEST(LabelTest, AClickOnANotifyingLinkTellsTheParentOnceAndOpensNothing) {
    std::vector<QUrl> opened;
    // The replacement opener records each URL instead of handing it on; it is reset at the end so
    // the following tests get the default opener back.
    SetLinkOpenerForTesting([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    RecordingDialog dialog;
    dialog.resize(200, 50);
    CLabel label;
    label.CreateControl(&dialog, 1127, QRect(0, 0, 150, 20));
    // SetLink(TRUE, TRUE) makes a click notify the parent. The expected WM_NOTIFY carries
    // NM_LINKCLICK and the control id 1127 as wParam, and nothing reaches the opener.
    label.SetText("新用户免费注册").SetLink(TRUE, TRUE).SetFontUnderline(TRUE);
    dialog.show();
    QTest::mouseClick(&label, Qt::LeftButton);
    const auto notes = dialog.Of(WM_NOTIFY);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].notifyCode, NM_LINKCLICK);
    EXPECT_EQ(notes[0].wParam, 1127u);
    EXPECT_TRUE(opened.empty());

    // With notifying off, clicks go to the opener: first the explicit target, then the label's
    // mail address with the mailto scheme, giving two recorded URLs.
    label.SetLink(TRUE, FALSE).SetLinkTarget("https://127.0.0.1/reg");
    QTest::mouseClick(&label, Qt::LeftButton);
    label.SetText("help@127.0.0.1").SetMailLink(TRUE, FALSE);
    QTest::mouseClick(&label, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl("https://127.0.0.1/reg"));
    EXPECT_EQ(opened[1].scheme(), "mailto");
    SetLinkOpenerForTesting(nullptr);
}

// Only http and https (in any letter case) and mailto reach the opener; file, javascript, smb,
// relative and empty links are refused before it, so it is called exactly 3 times.
TEST(LinkOpenerTest, OnlyWebAndMailLinksLeaveTheProgram) {
    int handed = 0;
    SetLinkOpenerForTesting([&](const QUrl&) {
        ++handed;
        return true;
    });
    EXPECT_TRUE(OpenLink(QUrl("http://127.0.0.1/")));
    EXPECT_TRUE(OpenLink(QUrl("HTTPS://127.0.0.1/x")));
    EXPECT_TRUE(OpenLink(QUrl("mailto:a@b.c")));
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "smb://h/s", "relative/path", ""}) {
        EXPECT_FALSE(OpenLink(QUrl(bad))) << bad;
    }
    EXPECT_EQ(handed, 3);
    SetLinkOpenerForTesting(nullptr);
}

TEST(LabelTest, StoppingATextFlashLeavesTheNormalColourWhicheverStateItWasIn) {
    // Zero to three timer ticks leave the flash in either of its states before it is stopped, and
    // timer 1 must be gone afterwards.
    for (int ticks : {0, 1, 2, 3}) {
        CLabel label;
        label.SetBkColor(RGB(1, 2, 3)).SetTextColor(RGB(200, 0, 0)).FlashText(TRUE);
        EXPECT_EQ(label.CurrentTextColor(), RGB(1, 2, 3));  // hidden in the background first
        for (int i = 0; i < ticks; ++i) {
            label.SendMessage(WM_TIMER, 1, 0);
        }
        EXPECT_TRUE(label.HasTimer(1));
        label.FlashText(FALSE);
        EXPECT_FALSE(label.HasTimer(1));
        EXPECT_EQ(label.CurrentTextColor(), RGB(200, 0, 0));
    }
}

TEST(EditPromptTest, TheHintReadsAsEmptyAndTheFirstKeyReplacesIt) {
    CXEditPrompt edit;
    edit.resize(200, 60);
    edit.SetPromptText("请输入短信内容");
    edit.Reset();
    edit.show();
    EXPECT_TRUE(edit.IsPromptShown());
    EXPECT_EQ(edit.GetText(), "");
    // While the hint shows, GetText reports empty, but the window text length still counts the
    // hint's 7 characters.
    EXPECT_EQ(edit.GetWindowTextLength(), 7);  // the hint's characters still count
    edit.SetWindowText("");                    // ignored while the hint shows
    EXPECT_TRUE(edit.IsPromptShown());
    edit.SetWindowText("请输入短信内容");  // the prompt itself keeps the state
    EXPECT_TRUE(edit.IsPromptShown());
    QTest::keyClicks(&edit, "a");
    EXPECT_FALSE(edit.IsPromptShown());
    EXPECT_EQ(edit.GetText(), "a");
    edit.Reset();
    EXPECT_TRUE(edit.IsPromptShown());
    edit.SetWindowText("你好");
    EXPECT_FALSE(edit.IsPromptShown());
    EXPECT_EQ(edit.GetText(), "你好");
    edit.Reset();
    // After Reset, a click into the viewport also takes the hint away, leaving an empty text
    // rather than the hint.
    QTest::mouseClick(edit.viewport(), Qt::LeftButton);
    EXPECT_FALSE(edit.IsPromptShown());
    EXPECT_EQ(edit.GetText(), "");
}

TEST(EditPromptTest, ThemedBorderAttachesOncePerWindow) {
    CXEditPrompt edit;
    // Attach succeeds only for the first call on a window; a second call on the same edit and a
    // null pointer are both refused.
    EXPECT_TRUE(ThemedEditBorder::Attach(&edit));
    EXPECT_FALSE(ThemedEditBorder::Attach(&edit));
    EXPECT_FALSE(ThemedEditBorder::Attach(nullptr));
}

}  // namespace
