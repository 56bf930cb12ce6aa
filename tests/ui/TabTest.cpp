// The tab strip (layout, hit testing, page rule) and the tab dialog's page switching.
#include <gtest/gtest.h>

#include <QTest>

#include "UiTestSupport.h"
#include "ui/CButton.h"
#include "ui/CTabCtrlWnd.h"
#include "ui/CTabDialog.h"

namespace {

class FakeHost : public TabPageHost {
public:
    bool chat = false, tools = false, sms = false, hasSms = false;
    std::vector<std::string> urls;
    void ShowChatWindow(bool show) override { chat = show; }
    void ShowToolsPage(bool show) override { tools = show; }
    bool HasSmsPage() const override { return hasSms; }
    void ShowSmsPage(bool show) override { sms = show; }
    void OpenToolsUrl(const std::string& url) override { urls.push_back(url); }
};

struct Strip {
    RecordingDialog parent;
    FakeHost host;
    CTabCtrlWnd strip{&host};
    Strip() {
        parent.resize(500, 100);
        strip.Create(&parent, QRect(0, 50, 480, 30));
        strip.AddTab("频道", 3, "http://127.0.0.1/channel");
        parent.show();
        strip.grab();  // a paint places the tabs
    }
};

TEST(TabStripTest, FourTabsOverlapByTwentyPixels) {
    Strip s;
    int expected[] = {5, 113, 221, 329};
    int i = 0;
    for (const auto& tab : s.strip.Tabs()) {
        EXPECT_EQ(tab->rect, QRect(expected[i], 4, 128, 26)) << i;
        EXPECT_EQ(tab->hitRect, QRect(expected[i] + 20, 6, 88, 22));
        ++i;
    }
    EXPECT_EQ(i, 4);
    EXPECT_EQ(s.strip.GetDlgCtrlID(), 1158);
    EXPECT_EQ(g_tabCtrlHwnd, s.strip.GetSafeHwnd());
}

TEST(TabStripTest, ACrowdedStripNarrowsItsTabsSoThatEveryTabStaysInside) {
    // The main window's strip is 270 pixels wide: three tabs at full width would reach 349.
    RecordingDialog parent;
    parent.resize(290, 100);
    FakeHost host;
    CTabCtrlWnd strip{&host};
    strip.Create(&parent, QRect(10, 50, 270, 26));
    parent.show();
    for (int count : {3, 4, 6}) {
        while (static_cast<int>(strip.Tabs().size()) < count) {
            strip.AddTab("频道", 3, "http://127.0.0.1/channel");
        }
        strip.grab();
        int previousRight = 0;
        for (const auto& tab : strip.Tabs()) {
            EXPECT_TRUE(strip.rect().contains(tab->rect))
                << count << " tabs: " << tab->rect.x() << "+" << tab->rect.width();
            EXPECT_FALSE(tab->hitRect.isEmpty());
            EXPECT_GT(tab->rect.right(), previousRight);
            previousRight = tab->rect.right();
        }
        // Each tab still overlaps the one before by 20 pixels, and they are all alike.
        const QRect first = strip.Tabs().front()->rect;
        const QRect second = (*std::next(strip.Tabs().begin()))->rect;
        EXPECT_EQ(second.left(), first.right() + 1 - 20);
        EXPECT_EQ(second.width(), first.width());
    }
    // Where the strip is wide enough the rule is the plain one.
    EXPECT_EQ(CTabCtrlWnd::TabRect(QRect(0, 0, 480, 30), 3, 4), QRect(329, 4, 128, 26));
}

TEST(TabStripTest, ClicksHitOnlyTheInnerPartAndTheEarlierTabWinsAnOverlap) {
    Strip s;
    EXPECT_EQ(s.strip.HitTest(QPoint(10, 15)), nullptr);  // outer 20 pixels of the first tab
    TabItem* first = s.strip.Tabs().front().get();
    EXPECT_EQ(s.strip.HitTest(QPoint(25, 15)), first);
    EXPECT_EQ(s.strip.HitTest(QPoint(25, 3)), nullptr);  // above the inner rectangle
    // 113..133 belongs to both tab 1 and tab 2's outer part; tab 2's inner part starts at 133.
    EXPECT_EQ(s.strip.HitTest(QPoint(112, 15)), first);
    QTest::mouseClick(&s.strip, Qt::LeftButton, {}, QPoint(10, 15));
    EXPECT_EQ(s.strip.CurrentTab(), nullptr);
}

TEST(TabStripTest, ThePageRuleShowsChatSmsOrToolsThroughTheHost) {
    Strip s;
    QTest::mouseClick(&s.strip, Qt::LeftButton, {}, QPoint(250, 15));  // "工具"
    EXPECT_TRUE(s.host.tools);
    EXPECT_FALSE(s.host.chat);
    ASSERT_EQ(s.host.urls.size(), 1u);
    EXPECT_EQ(s.host.urls[0], CTabCtrlWnd::kToolsPageUrl);
    QTest::mouseClick(&s.strip, Qt::LeftButton, {}, QPoint(250, 15));  // again: the rule runs again
    EXPECT_EQ(s.host.urls.size(), 2u);

    // "短信" before the SMS page exists: selected, pages unchanged.
    s.strip.SelectTab(1);
    EXPECT_TRUE(s.strip.CurrentTab()->selected);
    EXPECT_EQ(s.strip.CurrentTab()->text, "短信");
    EXPECT_TRUE(s.host.tools);
    EXPECT_FALSE(s.host.sms);
    s.host.hasSms = true;
    s.strip.SelectTab(1);
    EXPECT_TRUE(s.host.sms);
    EXPECT_FALSE(s.host.tools);
    QTest::mouseClick(&s.strip, Qt::LeftButton, {}, QPoint(30, 15));  // "聊天"
    EXPECT_TRUE(s.host.chat);
    EXPECT_FALSE(s.host.sms);
    int selected = 0;
    for (const auto& tab : s.strip.Tabs()) {
        selected += tab->selected ? 1 : 0;
    }
    EXPECT_EQ(selected, 1);
    QTest::mouseClick(&s.strip, Qt::LeftButton, {}, QPoint(360, 15));  // the web channel
    EXPECT_EQ(s.host.urls.back(), "http://127.0.0.1/channel");
}

class Selector : public CButton {
public:
    using CButton::CButton;

protected:
    void paintEvent(QPaintEvent*) override {}
};

class MainLike : public CTabDialog {
public:
    std::vector<WPARAM> commands;

protected:
    BOOL OnTabCommand(WPARAM wParam, LPARAM) override {
        commands.push_back(wParam);
        return TRUE;
    }
};

TEST(TabDialogTest, SelectorButtonsSwitchPagesAndEveryCommandStillReachesTheWindow) {
    MainLike main;
    main.resize(300, 400);
    RecordingDialog page0, page1, page2;
    Selector b0, b1, b2;
    RecordingDialog* pages[] = {&page0, &page1, &page2};
    Selector* buttons[] = {&b0, &b1, &b2};
    const int ids[] = {1091, 1045, 1048};
    for (int i = 0; i < 3; ++i) {
        pages[i]->Create(&main, true);
        buttons[i]->CreateControl(&main, ids[i], QRect(i * 60, 0, 50, 40));
        main.pages[i] = pages[i];
        main.buttons[i] = buttons[i];
    }
    main.pageCount = 3;
    main.pageRect = QRect(0, 50, 300, 300);
    main.LayoutPages();
    main.HideAllPages();
    page0.show();
    main.show();
    EXPECT_EQ(page1.geometry(), main.pageRect);

    QTest::mouseClick(&b2, Qt::LeftButton);
    EXPECT_EQ(main.CurrentPage(), 2);
    EXPECT_TRUE(page2.isVisible());
    EXPECT_FALSE(page0.isVisible());
    QTest::mouseClick(&b2, Qt::LeftButton);  // the page already shown: unchanged, still handled
    EXPECT_EQ(main.CurrentPage(), 2);
    EXPECT_EQ(main.commands.size(), 2u);
    // A command with a notification code other than 0 never switches.
    main.SendMessage(WM_COMMAND, MAKEWPARAM(1045, 5), HwndToLParam(b1.GetSafeHwnd()));
    EXPECT_EQ(main.CurrentPage(), 2);
    EXPECT_EQ(main.commands.size(), 3u);

    EXPECT_FALSE(main.SelectPage(3));  // == pageCount
    EXPECT_TRUE(main.SelectPage(2));   // current: nothing hidden
    EXPECT_TRUE(page2.isVisible());
    EXPECT_TRUE(main.SelectPage(0));
    EXPECT_TRUE(page0.isVisible());
    EXPECT_FALSE(page2.isVisible());
    main.pages.erase(1);
    EXPECT_FALSE(main.SelectPage(1));
    EXPECT_EQ(main.CurrentPage(), 0);
}

}  // namespace
