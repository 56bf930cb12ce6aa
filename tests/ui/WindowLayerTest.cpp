// The window layer: messages across threads, timers, commands, dialogs, dialog units, colours,
// the message-box service.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <thread>

#include "UiTestSupport.h"
#include "ui/CButton.h"
#include "ui/ColorRef.h"
#include "ui/FileDialogService.h"
#include "ui/WindowRegistry.h"

namespace {

// An application-range message number used only by these tests.
constexpr UINT WM_TEST = WM_USER + 77;

TEST(WindowLayer, MessagesPostedFromAnotherThreadArriveOnTheUiThreadInOrder) {
    RecordingDialog dialog;
    std::vector<Qt::HANDLE> threads;
    // The mapped handler records the thread it runs on for each posted message, to show delivery
    // happens on the UI thread and not the worker's.
    dialog.MapMessage(WM_TEST, [&](WPARAM, LPARAM) -> LRESULT {
        threads.push_back(QThread::currentThreadId());
        return 0;
    });
    const HWND handle = dialog.GetSafeHwnd();
    constexpr int kCount = 500;
    std::thread worker([handle] {
        for (int i = 0; i < kCount; ++i) {
            // lParam is -i and wParam is i, so each is checked on its own and a swap between them
            // would show.
            ASSERT_TRUE(::PostMessage(handle, WM_TEST, static_cast<WPARAM>(i), -i));
        }
    });
    worker.join();
    // The worker has finished posting, but delivery needs the event loop, so the test waits until
    // all 500 messages are recorded.
    ASSERT_TRUE(WaitFor([&] { return dialog.Of(WM_TEST).size() == kCount; }));
    const auto received = dialog.Of(WM_TEST);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(received[static_cast<std::size_t>(i)].wParam, static_cast<WPARAM>(i));
        EXPECT_EQ(received[static_cast<std::size_t>(i)].lParam, -i);
    }
    for (Qt::HANDLE t : threads) {
        EXPECT_EQ(t, QThread::currentThreadId());
    }
}

// Once the dialog is destroyed its handle is dead: IsWindow is false, PostMessage fails and
// SendMessage returns 0.
TEST(WindowLayer, AHandleOutlivesItsWindowAndNamesNothing) {
    HWND handle;
    {
        RecordingDialog dialog;
        handle = dialog.GetSafeHwnd();
        EXPECT_TRUE(IsWindow(handle));
        EXPECT_TRUE(::PostMessage(handle, WM_TEST));  // pending when the window dies
    }
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_FALSE(::PostMessage(handle, WM_TEST));
    EXPECT_EQ(::SendMessage(handle, WM_TEST), 0);
    QCoreApplication::processEvents();  // the pending message is dropped, not delivered to freed memory
}

TEST(WindowLayer, SendMessageRunsTheHandlerAtOnce) {
    RecordingDialog dialog;
    // The handler's return value comes straight back from SendMessage: 40 + 2 = 42 through the
    // free function, and 1 + 1 = 2 through the member.
    dialog.MapMessage(WM_TEST, [](WPARAM w, LPARAM l) -> LRESULT { return static_cast<LRESULT>(w) + l; });
    EXPECT_EQ(::SendMessage(dialog.GetSafeHwnd(), WM_TEST, 40, 2), 42);
    EXPECT_EQ(dialog.SendMessage(WM_TEST, 1, 1), 2);
}

// A worker never runs window code: it asks through the core's mailbox. Debug builds stop one
// that sends to a window.
TEST(WindowLayerDeathTest, SendMessageFromAWorkerStopsDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "release builds do not check the thread";
#else
    RecordingDialog dialog;
    const HWND handle = dialog.GetSafeHwnd();
    // EXPECT_DEATH runs the block in a child process, so only that child stops. Its output must
    // contain the given text.
    EXPECT_DEATH(
        {
            std::thread worker([handle] { ::SendMessage(handle, WM_TEST, 40, 2); });
            worker.join();
        },
        "not the UI thread");
#endif
}

// SetTimer returns the id it was given. Killing timer 7 succeeds once and fails the second time,
// while timer 9 keeps firing.
TEST(WindowLayer, TimersFireByTheirIdsUntilKilled) {
    RecordingDialog dialog;
    EXPECT_EQ(dialog.SetTimer(7, 10), 7u);
    EXPECT_EQ(dialog.SetTimer(9, 10), 9u);
    ASSERT_TRUE(WaitFor([&] {
        const auto ticks = dialog.Of(WM_TIMER);
        bool seven = false, nine = false;
        for (const auto& t : ticks) {
            seven |= t.wParam == 7;
            nine |= t.wParam == 9;
        }
        return seven && nine;
    }));
    EXPECT_TRUE(dialog.KillTimer(7));
    EXPECT_FALSE(dialog.KillTimer(7));
    // The 30 ms wait lets any tick of timer 7 already queued be delivered before the record is
    // cleared, so only later ticks are checked.
    QTest::qWait(30);
    dialog.messages.clear();
    QTest::qWait(60);
    for (const auto& t : dialog.Of(WM_TIMER)) {
        EXPECT_EQ(t.wParam, 9u);
    }
    EXPECT_TRUE(dialog.HasTimer(9));
}

// Its empty paintEvent draws nothing; clicks go through CButton's own command path.
class ClickCounter : public CButton {
public:
    using CButton::CButton;

protected:
    void paintEvent(QPaintEvent*) override {}
};

TEST(WindowLayer, AButtonClickReachesTheParentAsCommandWithIdAndHandle) {
    RecordingDialog dialog;
    dialog.resize(100, 100);
    // A pop-up the dialog owns, created first, with a control of the same id: not the dialog's item.
    RecordingDialog popup(&dialog);
    popup.setWindowFlags(Qt::Tool);
    ClickCounter popupButton;
    // The pop-up's button has the same id, 1091. GetDlgItem below must still return the dialog's
    // own button, and only that button's click is recorded.
    popupButton.CreateControl(&popup, 1091, QRect(0, 0, 40, 20));
    ClickCounter button;
    button.CreateControl(&dialog, 1091, QRect(10, 10, 40, 20));
    dialog.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    const auto commands = dialog.Of(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    // wParam holds the control id in its low word and the notification code in its high word;
    // lParam carries the button's handle.
    EXPECT_EQ(LOWORD(commands[0].wParam), 1091);
    EXPECT_EQ(HIWORD(commands[0].wParam), BN_CLICKED);
    EXPECT_EQ(LParamToHwnd(commands[0].lParam), button.GetSafeHwnd());
    EXPECT_EQ(dialog.GetDlgItem(1091), &button);
    EXPECT_EQ(dialog.GetDlgItem(1092), nullptr);
    EXPECT_EQ(button.GetParent(), &dialog);
}

// COLORREF keeps red in the low byte and blue in the third: 0x0000FF is pure red, and 0x8BE5FF
// gives red 0xFF, green 0xE5, blue 0x8B.
TEST(WindowLayer, ColorRefIsBlueGreenRed) {
    struct Case {
        COLORREF ref;
        QColor colour;
    };
    const Case cases[] = {{0x0000FF, QColor(255, 0, 0)},
                          {0xFFFFFF, QColor(255, 255, 255)},
                          {0x1C1C16, QColor(0x16, 0x1C, 0x1C)},
                          {0x8BE5FF, QColor(0xFF, 0xE5, 0x8B)},
                          {RGB(1, 2, 3), QColor(1, 2, 3)}};
    for (const auto& c : cases) {
        // Both directions are checked, so each case must convert back to the same value.
        EXPECT_EQ(ColorRefToQColor(c.ref), c.colour) << std::hex << c.ref;
        EXPECT_EQ(QColorToColorRef(c.colour), c.ref);
    }
}

// With the default base units, each case matches a scale of 3/2 with halves rounded up: 151 gives
// 226.5, stored as 227, and 205 gives 307.5, stored as 308. With base units 8 and 16, both axes
// double here.
TEST(WindowLayer, DialogUnitsUseTheDialogFontsBaseUnits) {
    RecordingDialog dialog;
    EXPECT_EQ(dialog.MapDialogRect(QRect(0, 0, 151, 32)), QRect(0, 0, 227, 48));
    EXPECT_EQ(dialog.MapDialogRect(QRect(205, 178, 50, 14)), QRect(308, 267, 75, 21));
    dialog.SetDialogBaseUnits(8, 16);
    EXPECT_EQ(dialog.MapDialogRect(QRect(4, 8, 4, 8)), QRect(8, 16, 8, 16));
}

// Counts OnInitDialog calls. While refuse is set it swallows OK and Cancel, so only EndDialog can
// end a modal run.
class StubbornDialog : public CDialog {
public:
    StubbornDialog() : CDialog(1) {}
    int initCalls = 0;
    bool refuse = true;
    BOOL OnInitDialog() override {
        ++initCalls;
        return CDialog::OnInitDialog();
    }
    void OnOK() override {
        if (!refuse) {
            CDialog::OnOK();
        }
    }
    void OnCancel() override {
        if (!refuse) {
            CDialog::OnCancel();
        }
    }
};

TEST(WindowLayer, ModalRunEndsOnlyThroughEndDialogAndInitialisesOnce) {
    StubbornDialog dialog;
    // The single shot runs inside DoModal's event loop, after the dialog is shown, so the key
    // clicks reach a visible modal dialog.
    QTimer::singleShot(0, [&] {
        QTest::keyClick(&dialog, Qt::Key_Escape);  // refused
        QTest::keyClick(&dialog, Qt::Key_Return);  // refused
        EXPECT_TRUE(dialog.isVisible());
        dialog.EndDialog(IDYES);
    });
    EXPECT_EQ(dialog.DoModal(), IDYES);
    // In the second modal run on the same object, Escape reaches CDialog::OnCancel and DoModal
    // returns IDCANCEL, yet OnInitDialog is not called again.
    dialog.refuse = false;
    QTimer::singleShot(0, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.initCalls, 1);
}

// Create with a parent and true makes a visible child inside the parent, not a top-level window.
// Create with no arguments makes a top-level window, and EndDialog only hides it.
TEST(WindowLayer, ModelessDialogHidesOnEndAndChildDialogsLiveInTheirParent) {
    RecordingDialog parent;
    parent.resize(200, 200);
    parent.show();
    RecordingDialog page;
    EXPECT_TRUE(page.Create(&parent, true));
    EXPECT_FALSE(page.isWindow());
    EXPECT_TRUE(page.isVisible());
    RecordingDialog floating;
    floating.Create();
    EXPECT_TRUE(floating.isWindow());
    floating.EndDialog(IDOK);
    EXPECT_FALSE(floating.isVisible());
}

// The recording service answers every box with IDNO, including one asked from a worker thread.
// Each service is set back to null afterwards, so later tests get the defaults.
TEST(DialogServicesTest, BoxesFromAWorkerAndFileDialogsAreAnsweredByTheServices) {
    RecordingMessageBoxService recorded({}, IDNO);
    SetMessageBoxService(&recorded);
    EXPECT_EQ(ShowMessageBox("确定删除？", "IM提示", MB_YESNO | MB_ICONQUESTION), IDNO);
    int fromWorker = 0;
    std::thread worker([&] { fromWorker = ShowMessageBox("登录失败", "Quillo", MB_OK); });
    worker.join();
    EXPECT_EQ(fromWorker, IDNO);
    ASSERT_EQ(recorded.Requests().size(), 2u);
    EXPECT_EQ(recorded.Requests()[0].caption, "IM提示");
    SetMessageBoxService(nullptr);

    ScriptedFileDialogService files;
    SetFileDialogService(&files);
    // One file name is queued: the save dialog takes it, and the open dialog, finding nothing
    // queued, gets nullopt.
    files.QueueFileName(std::string("/tmp/x.csv"));
    EXPECT_EQ(QuilloSaveFileName(kNullHwnd, {"导出", "Quillo_a.csv", "CSV (*.csv)"}),
              std::string("/tmp/x.csv"));
    EXPECT_EQ(QuilloOpenFileName(kNullHwnd, {"导入", "", ""}), std::nullopt);
    ASSERT_EQ(files.Requests().size(), 2u);
    EXPECT_EQ(files.Requests()[0].defaultName, "Quillo_a.csv");
    SetFileDialogService(nullptr);
}

}  // namespace
