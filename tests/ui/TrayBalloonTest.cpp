// The tray icon over a fake backend, and balloon notices' end rules.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <vector>

#include "UiTestSupport.h"
#include "ui/BalloonNotice.h"
#include "ui/CTrayNotifyIcon.h"
#include "ui/ResourceModule.h"

namespace {

// Outlives the FakeTray that the tray icon takes ownership of, so each test can still read the
// counters after handing the backend away. The click field keeps whatever handler the tray
// registered, so a test can fire mouse events by hand.
struct FakeTrayLog {
    int adds = 0, removes = 0, icons = 0;
    QString lastTitle, lastText, tip;
    qint64 lastIconKey = 0;
    std::function<void(TrayBackend::Click)> click;
};

// Every call succeeds and only writes into the shared log; nothing appears on screen.
class FakeTray : public TrayBackend {
public:
    explicit FakeTray(FakeTrayLog* log) : log_(log) {}
    bool Add(const QIcon& icon, const QString& tip) override {
        ++log_->adds;
        log_->tip = tip;
        // The cache key lets a test compare the icon that reached the backend with a QIcon it
        // still holds, without comparing pixels.
        log_->lastIconKey = icon.cacheKey();
        return true;
    }
    bool SetIcon(const QIcon& icon) override {
        ++log_->icons;
        log_->lastIconKey = icon.cacheKey();
        return true;
    }
    bool ShowMessage(const QString& title, const QString& text, int) override {
        log_->lastTitle = title;
        log_->lastText = text;
        return true;
    }
    void Remove() override { ++log_->removes; }
    void SetClickHandler(std::function<void(Click)> handler) override { log_->click = std::move(handler); }

private:
    FakeTrayLog* log_;
};

// Each call builds a fresh QIcon from the program's icon resource with that id. A test that
// compares cache keys must keep one returned value and reuse it, as it does with flash.
QIcon Icon(int id) {
    return QIcon(QPixmap::fromImage(ProgramModule().LoadIcon(id)));
}

// Before Create and after RemoveIcon, ShowBalloon and SetIcon both return false and make no
// backend call. The icons counter staying at 0 shows this.
TEST(TrayTest, NothingIsCalledBeforeCreateOrAfterRemove) {
    FakeTrayLog log;
    CTrayNotifyIcon tray(std::make_unique<FakeTray>(&log));
    EXPECT_FALSE(tray.ShowBalloon(L"x", L"y", 1000));
    EXPECT_FALSE(tray.SetIcon(Icon(259)));
    EXPECT_EQ(log.icons, 0);
    RecordingDialog main;
    ASSERT_TRUE(tray.Create(&main, Icon(133)));
    EXPECT_EQ(log.tip, "QuilloBrindle");
    ASSERT_TRUE(tray.Menu());
    EXPECT_EQ(tray.Menu()->children.front().id, 32779);  // the default item
    // After this the tray is no longer added, so the calls below must fail again without touching
    // the backend, while Remove is counted exactly once.
    tray.RemoveIcon();
    EXPECT_FALSE(tray.IsAdded());
    EXPECT_FALSE(tray.ShowBalloon(L"x", L"y", 1000));
    EXPECT_FALSE(tray.SetIcon(Icon(259)));
    EXPECT_EQ(log.icons, 0);
    EXPECT_EQ(log.removes, 1);
}

// A balloon whose first argument is empty or only whitespace is refused and leaves the backend
// text empty. Long arguments are cut in UTF-16 units: the 300-character first argument arrives as
// 255 units of text, and the 70-character second argument as a 63-unit title.
TEST(TrayTest, BalloonTextsAreCutAndTheIconComesBackAsLastSet) {
    FakeTrayLog log;
    CTrayNotifyIcon tray(std::make_unique<FakeTray>(&log));
    RecordingDialog main;
    ASSERT_TRUE(tray.Create(&main, Icon(133)));
    // A balloon is never shown without words.
    EXPECT_FALSE(tray.ShowBalloon(L"", L"有新优惠啦", 2000));
    EXPECT_FALSE(tray.ShowBalloon(L" \t", L"有新优惠啦", 2000));
    EXPECT_TRUE(log.lastText.isEmpty());
    ASSERT_TRUE(tray.ShowBalloon(std::wstring(300, L'来'), std::wstring(70, L'T'), 2000));
    EXPECT_EQ(log.lastText.size(), 255);
    EXPECT_EQ(log.lastTitle.size(), 63);
    // A character beyond the BMP is never split.
    EXPECT_EQ(TruncateUtf16(std::wstring(254, L'a') + L"\U0001F600", 255).size(), 254);
    const QIcon flash = Icon(259);
    ASSERT_TRUE(tray.SetIcon(flash));
    // OnTaskbarCreated removes the icon and adds it again: removes goes from 0 to 1 and adds from
    // 1 to 2. The re-added icon is the one last set, flash, not the icon given to Create.
    tray.OnTaskbarCreated();
    EXPECT_EQ(log.adds, 2);
    EXPECT_EQ(log.removes, 1);
    EXPECT_EQ(log.lastIconKey, flash.cacheKey());
    EXPECT_TRUE(tray.IsAdded());
}

// Each backend click becomes a pair of tray messages to the main window. A left click gives down
// then up, a double click gives double-click then up, and a right click gives down then up, so
// three clicks give six messages in that order.
TEST(TrayTest, MouseNotificationsReachTheMainWindowAsTrayMessages) {
    FakeTrayLog log;
    CTrayNotifyIcon tray(std::make_unique<FakeTray>(&log));
    RecordingDialog main;
    ASSERT_TRUE(tray.Create(&main, Icon(133)));
    // The main window opens a friend request on the press of a left click: a click must bring one.
    log.click(TrayBackend::Click::Left);
    log.click(TrayBackend::Click::Double);
    log.click(TrayBackend::Click::Right);
    // The notes are posted, not sent, so the test spins the event loop until all six have been
    // recorded.
    ASSERT_TRUE(WaitFor([&] { return main.Of(WM_TRAY_NOTIFY).size() == 6; }));
    std::vector<LPARAM> mice;
    for (const auto& note : main.Of(WM_TRAY_NOTIFY)) {
        // Every note carries the same wParam; only lParam tells the mouse events apart.
        EXPECT_EQ(note.wParam, 137u);
        mice.push_back(note.lParam);
    }
    const std::vector<LPARAM> expected{WM_LBUTTONDOWN, WM_LBUTTONUP,   WM_LBUTTONDBLCLK,
                                       WM_LBUTTONUP,   WM_RBUTTONDOWN, WM_RBUTTONUP};
    EXPECT_EQ(mice, expected);
}

// Sets the global flag that makes open balloons close, waits until none are left, then clears the
// flag so that balloons created later are not closed at once. Each balloon test starts with this,
// so a balloon left over from another test does not count.
void CloseAllBalloons() {
    g_closeBalloon = true;
    EXPECT_TRUE(WaitFor([] { return OpenBalloons().isEmpty(); }));
    g_closeBalloon = false;
}

TEST(BalloonTest, AnEmptyNoticeEndsAtOnceAndTwoNoticesBothAppear) {
    CloseAllBalloons();
    // Empty or whitespace-only text ends the notice at once, so neither call leaves a balloon in
    // the open list.
    ShowBalloonMsg("", nullptr, 1);
    ShowBalloonMsg("  \n", nullptr, 1);
    EXPECT_TRUE(OpenBalloons().isEmpty());
    const QPoint at(300, 200);
    ShowBalloonMsg("发送消息频率过快哦，休息会吧！", &at, 2);
    ShowBalloonMsg("请先从社区好友里选择一个聊天对象！", &at, 0);
    // The second notice does not replace the first; both stay open side by side.
    ASSERT_EQ(OpenBalloons().size(), 2);
    EXPECT_EQ(OpenBalloons()[0]->Point(), at);
    EXPECT_TRUE(OpenBalloons()[0]->isVisible());
    CloseAllBalloons();
    EXPECT_TRUE(OpenBalloons().isEmpty());
}

// Only ticks while the balloon is visible count toward its end, at 30 ms each. Here it survives
// 333 visible ticks (9990 ms) and ends on the 334th (10020 ms), the first past 9999.
TEST(BalloonTest, AVisibleNoticeEndsAfter334TicksAndHiddenTicksDoNotCount) {
    CloseAllBalloons();
    const QPoint at(10, 10);
    ShowBalloonMsg("提示", &at, 1);
    ASSERT_EQ(OpenBalloons().size(), 1);
    // A QPointer turns null when the balloon deletes itself, which is how the test sees the notice
    // end without touching freed memory.
    QPointer<CBalloonMsgWnd> balloon = OpenBalloons()[0];
    balloon->hide();
    for (int i = 0; i < 500; ++i) {
        balloon->Tick();
    }
    ASSERT_TRUE(balloon);
    EXPECT_EQ(balloon->VisibleTicks(), 0);
    balloon->show();
    // The loop stops early if the balloon disappears, so an early end fails the ASSERT below
    // instead of calling Tick on a null pointer.
    for (int i = 0; i < 333 && balloon; ++i) {
        balloon->Tick();
    }
    ASSERT_TRUE(balloon);  // 333 x 30 = 9990 ms
    balloon->Tick();       // the 334th: 10020 ms > 9999
    EXPECT_TRUE(WaitFor([&] { return balloon.isNull(); }));
}

// A notice at a window records the focused control on its first tick. It ends on a later tick that
// finds the focus moved elsewhere.
TEST(BalloonTest, TurningToAnotherControlEndsTheNotice) {
    CloseAllBalloons();
    RecordingDialog window;
    QLineEdit first(&window), second(&window);
    second.move(0, 40);
    window.show();
    window.activateWindow();
    first.setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == &first; }));
    ShowBalloonMsgAtWindow("请输入账号", window.GetSafeHwnd(), 2);
    ASSERT_EQ(OpenBalloons().size(), 1);
    QPointer<CBalloonMsgWnd> balloon = OpenBalloons()[0];
    balloon->Tick();  // takes the snapshot
    balloon->Tick();
    ASSERT_TRUE(balloon);
    second.setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == &second; }));
    balloon->Tick();
    EXPECT_TRUE(WaitFor([&] { return balloon.isNull(); }));
}

// The point is the centre of the window rectangle, halved with integer division. With left 100 and
// width 101, (100 + 201) / 2 = 150; with top 100 and height 51, (100 + 151) / 2 = 125.
TEST(BalloonTest, ANoticeAtAWindowPointsAtTheCentreOfItsRectangle) {
    CloseAllBalloons();
    RecordingDialog target;
    target.setGeometry(100, 100, 101, 51);  // (100, 100, 201, 151)
    target.show();
    ShowBalloonMsgAtWindow("提示", target.GetSafeHwnd(), 0);
    ASSERT_EQ(OpenBalloons().size(), 1);
    const QRect r = target.GetWindowRect();
    EXPECT_EQ(OpenBalloons()[0]->Point(),
              QPoint((r.left() + r.left() + 101) / 2, (r.top() + r.top() + 51) / 2));
    // The platform may place the window elsewhere than asked, so the exact numbers are checked
    // only when it landed at (100, 100).
    if (r.topLeft() == QPoint(100, 100)) {
        EXPECT_EQ(OpenBalloons()[0]->Point(), QPoint(150, 125));
    }
    CloseAllBalloons();
    HWND gone;
    {
        // The handle is taken while the dialog lives, so gone names a window that no longer
        // exists.
        RecordingDialog temporary;
        gone = temporary.GetSafeHwnd();
    }
    ShowBalloonMsgAtWindow("无窗口", gone, 0);  // no window: shown without a point
    EXPECT_EQ(OpenBalloons().size(), 1);
    CloseAllBalloons();
}

}  // namespace
