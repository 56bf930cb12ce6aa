// The message boxes' buttons read in the program's language, in the order of their style, and a
// click on one gives its answer; a box over the session's windows goes with the session.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "app/qt/QtMessageBoxService.h"
#include "ui/SessionWindows.h"

namespace {

std::vector<QString> ButtonTexts(unsigned style) {
    QMessageBox box;
    MessageBoxRequest request;
    request.caption = "Quillo";
    request.text = "您将退出Quillo应用程序，是否继续？";
    request.style = style;
    std::vector<QString> texts;
    for (const MessageBoxChoice& choice : SetUpMessageBox(box, request)) {
        texts.push_back(box.button(choice.button)->text());
    }
    return texts;
}

TEST(QtMessageBoxService, ButtonsReadChineseInTheOrderOfTheStyle) {
    const struct {
        unsigned style;
        std::vector<const char*> texts;
    } cases[] = {
        {MB_OK | MB_ICONINFORMATION, {"确定"}},
        {MB_OKCANCEL, {"确定", "取消"}},
        {MB_YESNO | MB_ICONQUESTION, {"是", "否"}},
        {MB_YESNOCANCEL, {"是", "否", "取消"}},
        {MB_RETRYCANCEL | MB_ICONERROR, {"重试", "取消"}},
    };
    for (const auto& c : cases) {
        std::vector<QString> expected;
        for (const char* t : c.texts) {
            expected.push_back(QString::fromUtf8(t));
        }
        EXPECT_EQ(ButtonTexts(c.style), expected) << "style " << c.style;
    }
}

// Runs `act` once on the box the service shows, as soon as it shows (its run blocks the caller).
class WhenTheBoxShows {
public:
    explicit WhenTheBoxShows(std::function<void(QMessageBox&)> act) : act_(std::move(act)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                if (deadline_.hasExpired()) {
                    poll_.stop();
                }
                return;
            }
            poll_.stop();
            act_(*box);
        });
        poll_.start(10);
    }

private:
    std::function<void(QMessageBox&)> act_;
    QDeadlineTimer deadline_{30000};
    QTimer poll_;
};

TEST(QtMessageBoxService, ClickOnTheSecondButtonAnswersWithIt) {
    QtMessageBoxService service;
    MessageBoxRequest request;
    request.caption = "Quillo";
    request.text = "退出程序将会结束当前呼叫，是否继续？";
    request.style = MB_YESNO | MB_ICONQUESTION;
    QString clickedText;
    WhenTheBoxShows answer([&](QMessageBox& box) {
        QAbstractButton* no = box.button(QMessageBox::No);
        clickedText = no->text();
        no->click();
    });
    EXPECT_EQ(service.Show(request), IDNO);
    EXPECT_EQ(clickedText, QString::fromUtf8("否"));
}

// A box shows over the window the user last worked in, not in the middle of the screen (where
// another program's window, or another copy of this one, may be).
TEST(QtMessageBoxService, ABoxCentresOverTheWindowTheUserWorksIn) {
    QtMessageBoxService service;
    service.FollowActiveWindow();
    QWidget owner;
    owner.setGeometry(20, 40, 290, 500);  // the offscreen screen is 800 x 800: far from its centre
    owner.setFocusPolicy(Qt::StrongFocus);
    owner.show();
    QApplication::setActiveWindow(&owner);
    owner.setFocus();
    QApplication::processEvents();
    MessageBoxRequest request;
    request.caption = "IM提示";
    request.text = "好友请求已发送";
    QRect boxFrame;
    WhenTheBoxShows answer([&](QMessageBox& box) {
        boxFrame = box.frameGeometry();
        box.button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(service.Show(request), IDOK);
    ASSERT_FALSE(boxFrame.isEmpty());
    EXPECT_LE(std::abs(boxFrame.center().x() - owner.frameGeometry().center().x()), 2)
        << "box at " << boxFrame.x() << "," << boxFrame.y();
    EXPECT_LE(std::abs(boxFrame.center().y() - owner.frameGeometry().center().y()), 2)
        << "box at " << boxFrame.x() << "," << boxFrame.y();
}

// The session ends while a box asks something: a box raised over one of the session's windows (or
// over a window that one of them owns, or over the session's main window) closes with them and
// answers IDCANCEL, whatever its buttons, so what it asked about is not done; a box over another
// window stays for the user to answer. A box over no window of ours (the main window minimised or
// hidden in the tray) is the session's while the session runs; before the first login, or once the
// fall back has begun (the fall back's own box), it stays.
TEST(QtMessageBoxService, ABoxOverTheSessionsWindowsEndsUnansweredWithTheSession) {
    QtMessageBoxService service;
    service.FollowActiveWindow();
    QWidget sessionWindow;
    MarkSessionWindow(sessionWindow);
    QWidget ownedBySession(&sessionWindow, Qt::Window);
    QWidget mainWindow;
    MarkSessionMainWindow(mainWindow);
    QWidget aboutBox(&mainWindow, Qt::Window);  // the main window's own dialogs outlive the session
    QWidget loginDialog;
    const struct {
        const char* over;
        QWidget* owner;
        unsigned style;
        bool sessionRuns;
        bool closes;
        bool mainWindowMinimised = false;
    } cases[] = {
        {"a session window", &sessionWindow, MB_YESNO | MB_ICONQUESTION, true, true},
        {"a window a session window owns", &ownedBySession, MB_OK | MB_ICONINFORMATION, true, true},
        {"the session's main window", &mainWindow, MB_OKCANCEL, true, true},
        {"a dialog of the main window", &aboutBox, MB_YESNO, true, false},
        {"the login dialog", &loginDialog, MB_YESNO, false, false},
        {"no window, the main window hidden in the tray", nullptr, MB_YESNO, true, true},
        {"no window, the main window minimised", nullptr, MB_OK | MB_ICONINFORMATION, true, true, true},
        {"no window, before the first login or after the fall back began", nullptr, MB_OK, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.over);
        SetSessionLive(mainWindow, c.sessionRuns);
        for (QWidget* w : {&sessionWindow, &ownedBySession, &mainWindow, &aboutBox, &loginDialog}) {
            w->setVisible(w == c.owner || (c.owner == &ownedBySession && w == &sessionWindow) ||
                          (c.owner == &aboutBox && w == &mainWindow));
        }
        if (c.mainWindowMinimised) {
            mainWindow.showMinimized();
        }
        if (c.owner) {
            c.owner->setFocusPolicy(Qt::StrongFocus);
            QApplication::setActiveWindow(c.owner);
            c.owner->setFocus();
        }
        QApplication::processEvents();
        MessageBoxRequest request;
        request.caption = "Quillo";
        request.text = "真的要删除该用户吗: 李四？";
        request.style = c.style;
        bool shownAfterClosing = false;
        bool asked = false;
        WhenTheBoxShows closeTheSession([&](QMessageBox& box) {
            asked = true;
            CloseSessionWindows();
            shownAfterClosing = box.isVisible();
            if (shownAfterClosing) {
                box.defaultButton()->click();  // the user answers the box that stayed
            }
        });
        const int answer = service.Show(request);
        ASSERT_TRUE(asked);
        EXPECT_EQ(shownAfterClosing, !c.closes);
        EXPECT_EQ(answer, c.closes ? IDCANCEL : FirstButtonOf(c.style));
    }
}

// The visible notice boxes with this text.
std::vector<QMessageBox*> Notices(const char* text) {
    std::vector<QMessageBox*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box && box->isVisible() && box->text() == QString::fromUtf8(text)) {
            shown.push_back(box);
        }
    }
    return shown;
}

// A notice that came by itself (another login took the IM over, in a call) is told in a box that
// blocks nothing: the call returns at once, and the window under it (the hang-up button) still
// takes a click. The same notice again while it shows stacks no second box; once it is answered,
// or gone with the session, the next one shows again.
TEST(QtMessageBoxService, ANoticeBlocksNoWindowAndIsToldOnceWhileItShows) {
    const char* const kText = "您的账号已在其他地方登录，本机已离线。";
    QtMessageBoxService service;
    service.FollowActiveWindow();
    QWidget mainWindow;
    MarkSessionMainWindow(mainWindow);
    SetSessionLive(mainWindow, true);
    mainWindow.setGeometry(20, 40, 290, 500);
    QPushButton hangUp("挂机", &mainWindow);
    hangUp.setGeometry(140, 270, 64, 34);
    int clicks = 0;
    QObject::connect(&hangUp, &QPushButton::clicked, [&] { ++clicks; });
    mainWindow.show();
    QApplication::setActiveWindow(&mainWindow);
    QApplication::processEvents();
    MessageBoxRequest request{kText, "IM提示", MB_OK | MB_ICONINFORMATION};

    service.ShowNotice(request);
    ASSERT_EQ(Notices(kText).size(), 1u) << "the notice is up when the call returns";
    QPointer<QMessageBox> notice = Notices(kText).front();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::activeWindow(), &mainWindow) << "the notice took the keyboard";
    EXPECT_FALSE(notice->frameGeometry().intersects(mainWindow.frameGeometry())) << "it covers the window";
    // Through the window system, as the user's click comes (a modal box would block it).
    QTest::mouseClick(mainWindow.windowHandle(), Qt::LeftButton, {}, hangUp.geometry().center());
    EXPECT_EQ(clicks, 1) << "the window under the notice took no click";

    service.ShowNotice(request);
    EXPECT_EQ(Notices(kText).size(), 1u) << "the same notice stacked a second box";

    notice->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(Notices(kText).empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice.isNull(); })) << "the answered box stays in memory";
    service.ShowNotice(request);
    ASSERT_EQ(Notices(kText).size(), 1u) << "told again after it was answered";
    notice = Notices(kText).front();

    // The session ends (the fall back to the login dialog): the notice goes with it.
    CloseSessionWindows();
    EXPECT_TRUE(Notices(kText).empty()) << "the notice stays over the login dialog";
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice.isNull(); }));

    // One left open goes with the service (the program's end).
    {
        QtMessageBoxService ending;
        ending.ShowNotice(request);
        ASSERT_EQ(Notices(kText).size(), 1u);
        notice = Notices(kText).front();
    }
    EXPECT_TRUE(notice.isNull());
}

}  // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
