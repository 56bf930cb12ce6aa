// The main window's commands, tray menu and pop-ups, and the network diagnosis, in process
// (offscreen) against the simulated operator, kamailio with digest authentication and coturn.
// Offscreen has no tray: the tray's handlers are driven directly.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "account/AccountWindows.h"
#include "account/CBalanceDlg.h"
#include "account/PopupPlacement.h"
#include "account/SmsDlg.h"
#include "app/ApplicationStartup.h"
#include "app/MessageBoxService.h"
#include "app/PreferenceSetting.h"
#include "app/qt/QtMessageBoxService.h"
#include "diagnose/CDiagnoseDlg.h"
#include "diagnose/MachineNetwork.h"
#include "im/chat/CIMChatDLG.h"
#include "im/panel/CIMpanel.h"
#include "im/profile/CIMUserInfo.h"
#include "im/search/CIMSearchRoster.h"
#include "mainwnd/DialogControls.h"
#include "mainwnd/LogonDlg.h"
#include "mainwnd/MainFrameDlg.h"
#include "mainwnd/MainMenuRules.h"
#include "mainwnd/RegistrationWindows.h"
#include "options/CAbout.h"
#include "phonebook/ContactPanel.h"
#include "phonebook/model/ContactFiles.h"
#include "sip/stack/SNotifyMsg.h"
#include "tests/e2e/LoginEnvironment.h"
#include "tests/e2e/ProgramTestSupport.h"
#include "ui/CTabCtrlWnd.h"
#include "ui/FileDialogService.h"
#include "ui/LinkOpener.h"
#include "web/WebServerInterface.h"
#include "webpages/CIndexDlg.h"

namespace {

std::string g_siteAddress;  // an HTTP listener the diagnosis's network step can reach

// The enabled state of every command of a menu, submenus included.
std::map<int, bool> ItemStates(const QMenu& menu) {
    std::map<int, bool> states;
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu()) {
            const auto inner = ItemStates(*sub);
            states.insert(inner.begin(), inner.end());
        } else if (action->data().isValid()) {
            states[action->data().toInt()] = action->isEnabled();
        }
    }
    return states;
}

// The whole screen, where a tray host shows the icon.
void ScreenGrab(const std::string& name) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QString dir = QStringLiteral(QUILLO_BINARY_DIR "/screenshots");
        QDir().mkpath(dir);
        screen->grabWindow(0).save(dir + "/" + QString::fromStdString(name) + ".png");
    }
}

// Chooses an item of the tray menu (submenus included) as a click would.
void TriggerItem(QMenu& menu, int id) {
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu()) {
            TriggerItem(*sub, id);
        } else if (action->data().isValid() && action->data().toInt() == id) {
            action->trigger();
        }
    }
}

class MainMenuE2E : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ::setenv("QUILLO_DIAGNOSE_SITES", g_siteAddress.c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(WriteSettings([](PreferenceSetting& s) { s.T1 = 100; }));
        g_env->ResetOperator();
        StartProgram();
    }
    void TearDown() override {
        ProgramTest::TearDown();
        ::unsetenv("QUILLO_DIAGNOSE_SITES");
    }
    void TriggerTrayItem(int id) {
        QMenu* menu = main_->ShowTrayMenu(QPoint(100, 100));
        ASSERT_NE(menu, nullptr);
        TriggerItem(*menu, id);
        menu->close();
    }
    // Starts the diagnosis the way the user does after a failed login.
    CDiagnoseDlg& StartDiagnosis(const std::string& account, const std::string& password) {
        LogonDlg& logon = *main_->Logon();
        logon.AccountEdit().SetText(account);
        logon.PasswordEdit().SetText(password);
        logon.ShowDiagnosis();
        CDiagnoseDlg& dlg = logon.Diagnosis();
        dlg.OnOK();
        return dlg;
    }
};

TEST_F(MainMenuE2E, TrayMenuGreysTheAccountItemsUntilLoginAndWhileTheLoginDialogStandsIn) {
    const std::set<int> accountItems = {menucmd::kQueryBalance,  menucmd::kRecharge,
                                        menucmd::kSendSms,       menucmd::kExport,
                                        menucmd::kImportQQMail,  menucmd::kImportLocal,
                                        menucmd::kImportOutlook, menucmd::kImportOutlookExpress};
    const auto check = [&](bool loggedIn, const std::string& when) {
        if (main_->TrayShown()) {
            // The click comes from the icon, at the bottom right where the tray host sits.
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            QCursor::setPos(screen.bottomRight() - QPoint(14, 14));
        }
        main_->SendMessage(WM_TRAY_NOTIFY, 137, WM_RBUTTONUP);
        QMenu* menu = main_->ShownMenu();
        ASSERT_NE(menu, nullptr);
        const std::map<int, bool> states = ItemStates(*menu);
        for (int id : accountItems) {
            ASSERT_TRUE(states.count(id)) << id;
            EXPECT_EQ(states.at(id), loggedIn) << id << " " << when;
        }
        for (int id : {menucmd::kAbout, menucmd::kExit, menucmd::kOpenMainWindow}) {
            EXPECT_TRUE(states.at(id)) << id;
        }
        // No IM server in this environment: the suggestions stay greyed.
        EXPECT_FALSE(states.at(menucmd::kPeopleYouMayKnow));
        SaveScreenshot(*menu, "tray_menu_" + when);
        if (main_->TrayShown()) {
            // Under a display with a tray host: the icon and its menu as the user sees them.
            ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
            QTest::qWait(300);
            ScreenGrab("tray_menu_screen_" + when);
        }
        menu->close();
    };
    check(false, "before_login");
    LogInAndWaitRegistered("10000001", "quillo1");
    check(true, "logged_in");

    // The registrar goes silent while the menu is open: the menu goes with the session, and while
    // the login dialog stands in, the menu offers what it offered before the login. 发送短信 chosen
    // just before (its command still on its way) opens nothing, then or when the session is back.
    const QPointer<QMenu> open = main_->ShowTrayMenu(QPoint(100, 100));
    ASSERT_FALSE(open.isNull());
    main_->HideForLogin();
    main_->Logon()->show();
    EXPECT_TRUE(open.isNull() || !open->isVisible()) << "the tray menu stayed open over the login dialog";
    check(false, "fallen_back");
    main_->SendMessage(WM_COMMAND, MAKEWPARAM(menucmd::kSendSms, BN_CLICKED), 0);
    SmsDlg* sms = main_->Account().SmsPage();
    ASSERT_NE(sms, nullptr);
    EXPECT_FALSE(sms->isVisible()) << "the SMS page opened over the login dialog";
    main_->OnLoginSucceeded(false);
    QApplication::processEvents();
    EXPECT_FALSE(sms->isVisible()) << "the SMS page came up with the main window";
    check(true, "back");

    // The phone book's export is reachable from the tray menu once logged in.
    ScriptedFileDialogService files;
    SetFileDialogService(&files);
    const std::string exported = data_->File("exported.csv");
    files.QueueFileName(exported);
    TriggerTrayItem(menucmd::kExport);
    EXPECT_TRUE(WaitFor([&] { return !files.Requests().empty(); }));
    SetFileDialogService(nullptr);
    ASSERT_EQ(files.Requests().size(), 1u);
    EXPECT_EQ(files.Requests()[0].defaultName, "Quillo_10000001.csv");
    std::ifstream csv(exported);
    std::string header;
    EXPECT_TRUE(std::getline(csv, header)) << "the phone book was written";

    // A chosen item runs its command: balance asks the back end and shows the answer.
    g_env->sim().ClearLog();
    std::string shown;
    ModalWatcher<CBalanceDlg> box([&](CBalanceDlg& d) {
        shown = d.BalanceText();
        d.EndDialog(IDOK);
    });
    TriggerTrayItem(menucmd::kQueryBalance);
    EXPECT_TRUE(WaitFor([&] { return box.seen(); }));
    EXPECT_NE(shown.find("12.50"), std::string::npos) << shown;
}

TEST_F(MainMenuE2E, HelpMenuItemsReachTheDialPanelAndTheMenusShowAtTheirButtons) {
    LogInAndWaitRegistered("10000001", "quillo1");
    QMenu* help = main_->ShowButtonMenu(kHelpMenuId, 1046);
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(WaitFor([&] { return help->isVisible(); }));
    SaveScreenshot(*help, "help_menu");
    const QWidget* button = main_->GetDlgItem(1046)->Widget();
    // The main window's own "?" button, not a control of a page that happens to share its id.
    EXPECT_EQ(button->size(), QSize(40, 40));
    EXPECT_EQ(help->pos(), MenuPlaceBesideButton(button->mapToGlobal(QPoint(0, 0)), button->size(),
                                                 help->sizeHint(), button->screen()->availableGeometry()));
    TriggerItem(*help, menucmd::kDialRules);
    ASSERT_TRUE(WaitFor([&] { return main_->CurrentPage() == 0; }));
    EXPECT_EQ(main_->SelectedTabButton(), 1091);
    QMenu* presence = main_->ShowButtonMenu(kPresenceMenuId, 1159);
    ASSERT_NE(presence, nullptr);
    ASSERT_TRUE(WaitFor([&] { return presence->isVisible(); }));
    SaveScreenshot(*presence, "presence_menu");
    presence->close();

    // The IM panel's page switches.
    main_->SwitchView(0);
    EXPECT_EQ(main_->CurrentPage(), 2);
    EXPECT_EQ(main_->SelectedTabButton(), 1048);
    main_->SwitchView(1);
    EXPECT_EQ(main_->CurrentPage(), 1);
    EXPECT_EQ(main_->SelectedTabButton(), 1045);
}

TEST_F(MainMenuE2E, LinksOpenTheOperatorsPagesAndTheAboutBox) {
    std::vector<std::string> opened;
    SetLinkOpenerForTesting([&](const QUrl& url) {
        opened.push_back(url.toString().toStdString());
        return true;
    });
    // The about box is modal: answered as soon as it shows.
    std::vector<std::string> aboutBoxes;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* about = dynamic_cast<CAbout*>(w); about && about->isVisible()) {
                aboutBoxes.push_back(about->VersionText());
                about->EndDialog(IDOK);
            }
        }
    });
    closer.start(20);
    const std::string site = "http://" + g_env->webPrimary().substr(0, g_env->webPrimary().find(':'));
    const std::string web = "http://" + g_env->webPrimary();
    LogonDlg& logon = *main_->Logon();
    const struct {
        const char* name;
        std::function<void()> act;
        std::string url;  // empty: the about box
    } cases[] = {
        {"login 1064", [&] { logon.SendMessage(WM_NOTIFY, 1064, 0); }, site + ":8080/PLM.jar"},
        {"login 1073", [&] { logon.SendMessage(WM_COMMAND, MAKEWPARAM(1073, BN_CLICKED)); },
         web + "/gg218a/"},
        {"login 1065", [&] { logon.SendMessage(WM_NOTIFY, 1065, 0); }, ""},
        {"main 1073", [&] { main_->SendMessage(WM_COMMAND, MAKEWPARAM(1073, BN_CLICKED)); },
         web + "/gg218a/"},
        {"rates", [&] { main_->SendMessage(WM_COMMAND, MAKEWPARAM(menucmd::kRates, BN_CLICKED)); },
         web + "/dftRate.do?operate=findStandRate&front=front"},
        {"tray about", [&] { main_->SendMessage(WM_COMMAND, MAKEWPARAM(menucmd::kAbout, BN_CLICKED)); }, ""},
        {"help about", [&] { main_->SendMessage(WM_COMMAND, MAKEWPARAM(menucmd::kAboutHelp, BN_CLICKED)); },
         ""},
    };
    for (const auto& c : cases) {
        opened.clear();
        aboutBoxes.clear();
        c.act();
        if (c.url.empty()) {
            EXPECT_EQ(aboutBoxes.size(), 1u) << c.name;
            EXPECT_TRUE(opened.empty()) << c.name;
        } else {
            EXPECT_EQ(opened, std::vector<std::string>{c.url}) << c.name;
        }
    }
    SetLinkOpenerForTesting(nullptr);
}

TEST_F(MainMenuE2E, PresenceWhileImOfflineStartsTheImLoginAndKeepsTheButton) {
    CIMpanel& im = *main_->ImPanel();
    ASSERT_FALSE(im.Model().LoggedIn());
    QWidget* presence = main_->GetDlgItem(1159)->Widget();
    for (int item : {menucmd::kPresenceOnline, menucmd::kPresenceAway, menucmd::kPresenceBusy,
                     menucmd::kPresenceOffline}) {
        main_->SendMessage(WM_COMMAND, MAKEWPARAM(item, BN_CLICKED));
        EXPECT_TRUE(im.Model().Connecting() || im.Model().LoggedIn()) << item;
        EXPECT_EQ(presence->toolTip().toStdString(), "离线") << item;
    }
}

TEST_F(MainMenuE2E, SignatureBoxTakesAtMost59CharactersAndBackspaceWorksAtTheLimit) {
    LogInAndWaitRegistered("10000001", "quillo1");
    // A real click on the signature label: the press goes on to the label's parents as well.
    QWidget* label = main_->GetDlgItem(1169)->Widget();
    ASSERT_TRUE(label);
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
    ASSERT_TRUE(main_->EditingSignature());
    CEdit& box = main_->SignatureBox();
    ASSERT_TRUE(box.isVisible());
    for (int i = 0; i < 70; ++i) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(u'签')));
        QApplication::sendEvent(&box, &press);
    }
    EXPECT_EQ(box.text().size(), 59);
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(box.text().size(), 58);
    QTest::keyClicks(&box, QStringLiteral("ab"));
    EXPECT_EQ(box.text().size(), 59);
    SaveScreenshot(*main_, "main_window_signature_edit");
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_FALSE(main_->EditingSignature());
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(main_->SignatureText(), box.GetText());

    // Emptied: the label offers the editing again instead of vanishing.
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
    ASSERT_TRUE(main_->EditingSignature());
    box.clear();
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(main_->SignatureText(), "点击编辑个性签名");

    // The IM panel's profile arrives: an empty signature invites editing.
    main_->SetMyInfo("小明", false, "");
    EXPECT_EQ(main_->SignatureText(), "点击编辑个性签名");
    EXPECT_EQ(main_->AccountLabelText(), "小明");
}

TEST_F(MainMenuE2E, PortraitZeroOrEmptyShowsTheDefaultPicture) {
    const struct {
        const char* text;
        int id;
    } cases[] = {{"0", 3226}, {"", 3226}, {"3230", 3230}, {"x7", 3226}, {"-4", 3226}};
    for (const auto& c : cases) {
        main_->SetMyPortrait(c.text);
        EXPECT_EQ(main_->PortraitId(), c.id) << '"' << c.text << '"';
    }
}

TEST_F(MainMenuE2E, AvatarHoverShowsTheAccountPopupThenHidesIt) {
    LogInAndWaitRegistered("10000001", "quillo1");
    QWidget popup;
    popup.resize(200, 150);
    main_->SetAccountPopup(&popup);
    const QWidget* avatar = main_->GetDlgItem(1061)->Widget();
    const QPoint over = avatar->mapToGlobal(avatar->rect().center());
    main_->OnAvatarHover(over);
    EXPECT_TRUE(main_->HasTimer(kTimerShowAccountPopup));
    ASSERT_TRUE(WaitFor([&] { return popup.isVisible(); }));
    EXPECT_EQ(popup.pos(),
              AccountPopupPosition(main_->frameGeometry(), popup.size(), avatar->mapToGlobal(QPoint()).y()));
    main_->OnAvatarHover(over + QPoint(500, 500));
    EXPECT_FALSE(main_->HasTimer(kTimerShowAccountPopup));
    EXPECT_TRUE(main_->HasTimer(kTimerHideAccountPopup));
    EXPECT_TRUE(WaitFor([&] { return !popup.isVisible(); }));

    // Shown again, a click anywhere else in the program closes it; a click inside it does not.
    main_->ShowAccountPopupDocked();
    ASSERT_TRUE(popup.isVisible());
    QTest::mouseClick(&popup, Qt::LeftButton);
    EXPECT_TRUE(popup.isVisible());
    QTest::mouseClick(main_->GetDlgItem(1083)->Widget(), Qt::LeftButton);
    EXPECT_FALSE(popup.isVisible());
    main_->SetAccountPopup(nullptr);
}

TEST_F(MainMenuE2E, WeatherHoverShowsThePopupUnlessPinnedAndHidesItAfterLeaving) {
    LogInAndWaitRegistered("10000001", "quillo1");
    QWidget popup;
    popup.resize(180, 120);
    bool pinned = false;
    main_->SetWeatherPopup(&popup, [&] { return pinned; });
    const QWidget* icon = main_->GetDlgItem(1132)->Widget();
    const QPoint over = icon->mapToGlobal(icon->rect().center());
    const QPoint away = over + QPoint(0, 300);

    main_->OnWeatherHover(over);
    EXPECT_EQ(main_->WeatherHoverState(), 2);
    ASSERT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.pos(), WeatherPopupPosition(main_->frameGeometry(), popup.size(),
                                                QGuiApplication::primaryScreen()->availableGeometry()));
    main_->OnWeatherHover(away);
    EXPECT_EQ(main_->WeatherHoverState(), 1);
    EXPECT_TRUE(main_->HasTimer(kTimerHideWeatherPopup));
    ASSERT_TRUE(WaitFor([&] { return !popup.isVisible(); }));
    EXPECT_EQ(main_->WeatherHoverState(), 0);

    // Pinned, hovering neither shows nor hides it.
    pinned = true;
    main_->OnWeatherHover(over);
    EXPECT_FALSE(popup.isVisible());
    popup.show();
    main_->OnWeatherHover(away);
    EXPECT_FALSE(main_->HasTimer(kTimerHideWeatherPopup));
    EXPECT_TRUE(popup.isVisible());
    main_->SetWeatherPopup(nullptr, nullptr);
}

TEST_F(MainMenuE2E, NewMessageFlashesTheTrayUntilItIsClicked) {
    main_->NotifyNewMessage("新消息", "你好");
    EXPECT_TRUE(main_->TrayFlashing());
    main_->SendMessage(WM_TRAY_NOTIFY, 137, WM_LBUTTONDOWN);
    EXPECT_FALSE(main_->TrayFlashing());
}

// --- Where the windows go: docking, the tray, a second start. ---

// Clicks a control of a window by its id, as the mouse does.
void ClickControl(CDialog& dialog, int id) {
    CWnd* control = dialog.GetDlgItem(id);
    ASSERT_NE(control, nullptr) << id;
    QTest::mouseClick(control->Widget(), Qt::LeftButton);
    // A button's command comes as a posted message.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

TEST_F(MainMenuE2E, DockedWindowsKeepToTheScreenFollowTheMainWindowAndGoWithIt) {
    LogInAndWaitRegistered("10000001", "quillo1");
    const QRect area = main_->screen()->availableGeometry();
    TriggerTrayItem(menucmd::kSendSms);
    SmsDlg* sms = main_->Account().SmsPage();
    ASSERT_NE(sms, nullptr);
    ASSERT_TRUE(WaitFor([&] { return sms->isVisible(); }));
    const auto onScreen = [&](const std::string& when) {
        const QRect page = sms->frameGeometry();
        const QRect frame = main_->frameGeometry();
        EXPECT_GE(page.left(), area.left()) << when;
        EXPECT_LE(page.right(), area.right()) << when;
        EXPECT_GE(page.top(), area.top()) << when;
        if (frame.width() + 2 + page.width() <= area.width()) {
            // Room for both: side by side, the main window moved over when it had to be.
            EXPECT_TRUE(area.contains(frame)) << when;
            EXPECT_FALSE(page.intersects(frame)) << when;
        }
    };
    onScreen("opened beside the centred main window");
    SaveScreenshot(*sms, "docked_sms_page");

    // The main window moves to the screen's right edge: the page follows, on the screen.
    main_->move(area.left() + area.width() - main_->frameGeometry().width(), main_->y());
    QApplication::processEvents();
    onScreen("after the main window moved right");
    main_->move(area.left(), main_->y());
    QApplication::processEvents();
    onScreen("after the main window moved left");
    const QPoint docked = sms->pos();

    // Minimised and back: the page goes and comes back with the main window, at its place.
    // (The offscreen platform takes a minimised state back at once: the state change itself is
    // what moves the docked windows.)
    main_->showMinimized();
    EXPECT_FALSE(sms->isVisible());
    main_->showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(sms->isVisible());
    EXPECT_EQ(sms->pos(), docked);

    // Closed by its own button, it stays closed when the main window comes back.
    ClickControl(*sms, 1004);
    EXPECT_FALSE(sms->isVisible());
    main_->showMinimized();
    main_->showNormal();
    QApplication::processEvents();
    EXPECT_FALSE(sms->isVisible());
}

// Two minutes after the login the community page opens by itself: never over the main window,
// whose hang-up button stays the user's. This 800-pixel screen has no room for both side by side,
// so the page waits, also when the main window comes back from the task bar; the dial box's "show"
// opens it at once.
TEST_F(MainMenuE2E, TheCommunityPageOpeningByItselfNeverCoversTheMainWindow) {
    LogInAndWaitRegistered("10000001", "quillo1");
    const QPoint at = main_->pos();
    const auto clearOfMain = [&] {
        const CIndexDlg* community = main_->WebPages().CommunityPage();
        return !community || !community->isVisible() ||
               !community->frameGeometry().intersects(main_->frameGeometry());
    };
    main_->SendMessage(WM_TIMER, kTimerCommunityPage);
    QApplication::processEvents();
    EXPECT_TRUE(clearOfMain());
    EXPECT_EQ(main_->pos(), at);
    main_->showMinimized();
    main_->showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(clearOfMain());

    main_->ShowCommunityPage(true);
    ASSERT_NE(main_->WebPages().CommunityPage(), nullptr);
    EXPECT_TRUE(main_->WebPages().CommunityPage()->isVisible());
    main_->ShowCommunityPage(false);
}

// The registrar went silent: the program falls back to its login dialog, and the logged-in
// session's windows close with the main window; the program's other windows stay as they are (the
// tray icon's own window and the page host's are windows of that kind: hidden, a tray shows a
// 1-pixel icon that takes no click, and a page stays white). When the registration comes back, the
// main window returns without the session's windows.
TEST_F(MainMenuE2E, FallingBackToTheLoginDialogClosesOnlyTheSessionsWindows) {
    LogInAndWaitRegistered("10000001", "quillo1");
    TriggerTrayItem(menucmd::kSendSms);  // docked beside the main window
    SmsDlg* sms = main_->Account().SmsPage();
    ASSERT_NE(sms, nullptr);
    CIMpanel* im = main_->ImPanel();
    ASSERT_NE(im, nullptr);
    IMContact candidate;
    candidate.id = "20000001";
    candidate.nickname = "Ann";
    im->SetFriendCandidates({candidate});
    im->ShowSuggestions();           // opens by itself, a window of the main window
    main_->ShowCommunityPage(true);  // beside the main window
    CIndexDlg* community = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        community = community ? community : dynamic_cast<CIndexDlg*>(window);
    }
    ASSERT_NE(community, nullptr);
    main_->ShowSearch();
    ASSERT_NE(main_->Search(), nullptr);
    QWidget overSearch(&main_->Search()->Form(), Qt::Window);  // a box the search opened over itself
    overSearch.show();
    CIMUserInfo profile;  // a friend's profile, a window of its own
    profile.show();
    CAbout about("http://127.0.0.1:1/");
    about.show();
    QWidget trayWindow(nullptr, Qt::Window);  // what Qt's tray icon is on X11: a window of its own
    trayWindow.show();
    // The phone book page's export dialog, as the file dialog service builds it over the page.
    QFileDialog phoneBookFiles(main_->GetContactPanel(), "导出通讯录");
    PrepareFileDialog(phoneBookFiles, {"导出通讯录", "Quillo_10000001.csv", "CSV Files (*.csv)"}, true);
    phoneBookFiles.show();

    struct Window {
        const char* name;
        QWidget* window;
        bool ofSession;
    };
    const Window windows[] = {{"SMS page", sms, true},
                              {"people you may know", &im->Suggestions(), true},
                              {"community page", community, true},
                              {"search", &main_->Search()->Form(), true},
                              {"a box over the search", &overSearch, true},
                              {"profile", &profile, true},
                              {"the phone book's file dialog", &phoneBookFiles, true},
                              {"about box", &about, false},
                              {"the tray icon's window", &trayWindow, false}};
    for (const Window& w : windows) {
        ASSERT_TRUE(WaitFor([&] { return w.window->isVisible(); })) << w.name;
    }

    main_->HideForLogin();
    main_->Logon()->show();  // what the login dialog does on the registrar's silence
    EXPECT_FALSE(main_->isVisible());
    EXPECT_TRUE(main_->Logon()->isVisible());
    for (const Window& w : windows) {
        if (w.ofSession) {
            EXPECT_FALSE(w.window->isVisible()) << w.name << " stays over the login dialog";
        } else {
            EXPECT_TRUE(w.window->isVisible()) << w.name << " was closed with the session";
        }
    }

    main_->OnLoginSucceeded(false);  // registered again
    EXPECT_TRUE(main_->isVisible());
    EXPECT_FALSE(main_->Logon()->isVisible());
    QApplication::processEvents();
    // The phone book page owns session windows but is a page of the main window: it is back.
    EXPECT_TRUE(main_->GetContactPanel()->isVisible());
    for (const Window& w : windows) {
        EXPECT_EQ(w.window->isVisible(), !w.ofSession)
            << w.name << (w.ofSession ? " came back" : " is gone after the session came back");
    }
}

// A phone-book add that waits when the registrar's silence brings the login dialog back is carried
// out by the back end meanwhile: once the session is back the contact is on the page, which said
// while the add waited that it was being saved.
TEST_F(MainMenuE2E, APhoneBookAddWaitingAtTheFallBackIsOnThePageWhenTheSessionIsBack) {
    LogInAndWaitRegistered("10000001", "quillo1");
    ContactPanel& phoneBook = *main_->GetContactPanel();
    const auto shown = [&] { return FindContact(phoneBook.Model(), "等回来") != nullptr; };
    ASSERT_TRUE(WaitFor([&] { return FindContact(phoneBook.Model(), "李四") != nullptr; }));
    opsim::Simulator& sim = g_env->sim();
    const auto logged = [&sim](const std::string& op) {
        const auto log = sim.Log();
        return std::any_of(log.begin(), log.end(), [&](const opsim::LoggedRequest& r) { return r.op == op; });
    };
    // The login's own requests are all answered first: the add is then sent at once.
    std::size_t seen = 0;
    auto quietSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] {
        const std::size_t now = sim.Log().size();
        if (now != seen || WebServerInterface::GetInstance().QueuedCount() != 0) {
            seen = now;
            quietSince = std::chrono::steady_clock::now();
            return false;
        }
        return std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(500);
    }));
    sim.ClearLog();
    struct HoldBack {
        opsim::Simulator& sim;
        ~HoldBack() { sim.SetHold(false); }  // also when the test stops early
    } holdBack{sim};
    sim.SetHold(true);  // carried out, its answer held back
    phoneBook.runContactDialog = [](NewContactDlg& dialog) {
        dialog.Create();
        dialog.NameBox().setText("等回来");
        dialog.OnOK();
        return INT_PTR(IDOK);
    };
    phoneBook.AddContact("13900000077", "同事");
    ASSERT_TRUE(WaitFor([&] { return logged("json:16:3"); }));
    EXPECT_TRUE(WaitFor([&] { return phoneBook.WaitingText() == ContactPanel::kWaitingText; }));

    main_->HideForLogin();
    EXPECT_EQ(phoneBook.WaitingText(), "");
    sim.SetHold(false);
    main_->Core().Account().QueryBalance();  // answered after the add's answer, which acts for nobody
    ASSERT_TRUE(WaitFor([&] { return logged("balance"); }));
    QApplication::processEvents();
    EXPECT_FALSE(shown());

    main_->OnLoginSucceeded(false);  // registered again
    EXPECT_TRUE(WaitFor(shown)) << "the add carried out at the fall back is not on the page";
}

// The main window comes back from a fall back as the user had it when the registrar fell silent:
// shown (also after an earlier minimise and restore), minimised, or hidden in the tray. Offscreen
// has no window manager: a restore through one (its window list, its taskbar) is the journey
// fall_back_to_login_and_back's.
TEST_F(MainMenuE2E, AFallBackReturnsTheMainWindowAsTheUserHadIt) {
    LogInAndWaitRegistered("10000001", "quillo1");
    const auto minimise = [&] {
        main_->SendMessage(WM_COMMAND, MAKEWPARAM(1003, BN_CLICKED), 0);  // the minimise button
        ASSERT_TRUE(WaitFor([&] { return main_->isMinimized(); }));
    };
    const struct {
        const char* what;
        std::function<void()> before;
        bool shown;
        bool minimised;
    } cases[] = {
        {"shown", [] {}, true, false},
        {"minimised and restored before",
         [&] {
             minimise();
             main_->RestoreFromTray();
         },
         true, false},
        {"minimised", minimise, true, true},
        // What the close button does where a tray shows the icon.
        {"hidden in the tray", [&] { main_->hide(); }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        main_->RestoreFromTray();
        ASSERT_TRUE(WaitFor([&] { return main_->isVisible() && !main_->isMinimized(); }));
        c.before();
        QApplication::processEvents();
        main_->HideForLogin();
        main_->Logon()->show();  // what the login dialog does on the registrar's silence
        EXPECT_FALSE(main_->isVisible());
        main_->OnLoginSucceeded(false);  // registered again
        QApplication::processEvents();
        EXPECT_EQ(main_->isVisible(), c.shown);
        EXPECT_EQ(main_->isMinimized(), c.minimised);
        EXPECT_FALSE(main_->Logon()->isVisible());
    }
}

// A modal box or dialog of the session that is open when the registrar goes silent ends as cancelled,
// and what it asked about is not done; the box that the fall back raises itself stays, and so does a
// box over a window that outlives the session. Each case is one fall back and one return.
TEST_F(MainMenuE2E, AFallBackCancelsTheSessionsBoxesAndDialogsAndKeepsItsOwnBox) {
    LogInAndWaitRegistered("10000001", "quillo1");
    ContactPanel& phoneBook = *main_->GetContactPanel();
    ASSERT_TRUE(WaitFor([&] { return FindContact(phoneBook.Model(), "李四") != nullptr; }));
    QtMessageBoxService shownBoxes;
    shownBoxes.FollowActiveWindow();
    SetMessageBoxService(&shownBoxes);
    RegistrationWindows registration(*core_, *main_);
    const char* const kFallBackText = "登录失败，服务器没有响应。是否启动故障诊断程序？";
    const std::string exported = FileDialogStartFolder() + "/" + ExportFileName("10000001");
    QFile::remove(QString::fromStdString(exported));
    CAbout about("http://127.0.0.1:1/");
    const auto workIn = [](QWidget& window) {
        window.show();
        window.raise();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    };
    const auto ask = [] { return ShowMessageBox("还要继续吗？", "Quillo", MB_YESNO | MB_ICONQUESTION); };

    struct Case {
        const char* what;
        std::function<void()> prepare;  // the window the user works in
        std::function<int()> run;       // the command; returns when its box or dialog is done
        bool ofSession;
        std::function<void(int answer)> after;
        bool mainWindowShown = true;  // else hidden in the tray: no window of ours shows
    };
    const Case cases[] = {
        {"delete contact? over the main window",
         [&] {
             SelectContact(phoneBook.Model(), "李四");
             workIn(*main_);
         },
         [&] {
             phoneBook.RunCommand(ContactPanel::kDeleteCommand);
             return 0;
         },
         true,
         [&](int) {
             EXPECT_NE(FindContact(phoneBook.Model(), "李四"), nullptr) << "the contact was deleted";
         }},
        {"delete friend? over the main window", [&] { workIn(*main_); },
         [&] { return main_->ImPanel()->Ask("确定删除？") ? IDYES : IDNO; }, true,
         [](int answer) { EXPECT_EQ(answer, IDNO) << "the friend would be deleted"; }},
        {"exit? over the main window", [&] { workIn(*main_); },
         [&] {
             main_->OnExit();
             return 0;
         },
         true, [&](int) { EXPECT_FALSE(main_->HasEnded()) << "the program ended"; }},
        {"a box over the SMS page",
         [&] {
             main_->SendMessage(WM_COMMAND, MAKEWPARAM(menucmd::kSendSms, BN_CLICKED), 0);
             workIn(*main_->Account().SmsPage());
         },
         ask, true, [](int answer) { EXPECT_EQ(answer, IDCANCEL); }},
        {"the phone book's export dialog", [&] { workIn(*main_); },
         [&] {
             main_->SendMessage(WM_COMMAND, MAKEWPARAM(menucmd::kExport, BN_CLICKED), 0);
             return 0;
         },
         true, [&](int) { EXPECT_FALSE(QFile::exists(QString::fromStdString(exported))) << "exported"; }},
        {"a box over the about box", [&] { workIn(about); }, ask, false,
         [](int answer) { EXPECT_EQ(answer, IDNO) << "the user's answer"; }},
        {"a box of a timer or the network, the main window hidden in the tray",
         [&] {
             about.hide();
             main_->hide();  // what the close button does where a tray shows the icon
             QApplication::processEvents();
         },
         ask, true, [](int answer) { EXPECT_EQ(answer, IDCANCEL); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        // While the command waits for its box: the registrar's silence, then the fall back's own
        // box, answered 否; then whatever still shows of the case, answered as the user would.
        int stage = 0;
        QPointer<QWidget> shown;
        bool shownAfterFallBack = false, fallBackBoxShown = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(window);
                const bool ownBox = box && box->text() == QString::fromUtf8(kFallBackText);
                if (!window->isVisible()) {
                    continue;
                }
                if (stage == 0 && !ownBox && (box || qobject_cast<QFileDialog*>(window))) {
                    shown = window;
                    stage = 1;
                    QTimer::singleShot(
                        0, [&] { registration.OnRegisterFailed(SNotifyMsg::e_code_register_timeout, true); });
                    return;
                }
                if (stage == 1 && ownBox) {
                    fallBackBoxShown = true;
                    shownAfterFallBack = shown && shown->isVisible();
                    stage = 2;
                    box->button(QMessageBox::No)->click();
                    return;
                }
            }
            if (stage == 2) {
                stage = 3;
                if (auto* box = qobject_cast<QMessageBox*>(shown.data()); box && box->isVisible()) {
                    box->button(QMessageBox::No)->click();
                } else if (auto* dialog = qobject_cast<QDialog*>(shown.data());
                           dialog && dialog->isVisible()) {
                    dialog->reject();
                }
            }
        });
        poll.start(20);
        const int answer = c.run();
        EXPECT_TRUE(WaitFor([&] { return stage == 3; })) << "stage " << stage;
        poll.stop();
        EXPECT_TRUE(fallBackBoxShown) << "the fall back's own box did not show";
        EXPECT_EQ(shownAfterFallBack, !c.ofSession)
            << (c.ofSession ? "stayed over the login dialog" : "closed with the session");
        c.after(answer);
        EXPECT_FALSE(main_->isVisible());
        main_->OnLoginSucceeded(false);  // registered again
        EXPECT_EQ(main_->isVisible(), c.mainWindowShown);
    }
    main_->RestoreFromTray();
    SetMessageBoxService(&boxes_);

    // An address-book import reading its file at the fall back stops: its progress closes, and it
    // sends nothing and reports nothing.
    const std::string cards = data_->File("cards.vcf");
    {
        std::ofstream file(cards, std::ios::binary);
        file << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:P1\r\nTEL;TYPE=CELL:13911112222\r\nEND:VCARD\r\n";
    }
    ScriptedFileDialogService files;
    SetFileDialogService(&files);
    files.QueueFileName(cards);
    std::atomic<bool> held{false};
    phoneBook.AddressBookImport().SetCheckpoint([&](const std::atomic<bool>& stopped) {
        held = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stopped.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const size_t boxesBefore = boxes_.Requests().size();
    phoneBook.RunCommand(ContactPanel::kImportOutlookCommand);
    SetFileDialogService(nullptr);
    ASSERT_TRUE(WaitFor([&] { return held.load(); }));
    ASSERT_NE(phoneBook.ImportProgress(), nullptr);
    const QPointer<QProgressDialog> progress = phoneBook.ImportProgress();
    progress->show();
    g_env->sim().ClearLog();
    main_->HideForLogin();
    main_->Logon()->show();
    EXPECT_TRUE(progress.isNull() || !progress->isVisible()) << "the import's progress stayed";
    phoneBook.AddressBookImport().Wait();
    // The web client sends in order: once the balance asked for now went, an add would have too.
    core_->Account().QueryBalance();
    const auto sent = [](const std::string& op) {
        for (const opsim::LoggedRequest& r : g_env->sim().Log()) {
            if (r.op == op) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(WaitFor([&] { return sent("balance"); }));
    EXPECT_FALSE(sent("json:16:3")) << "the import sent its contacts";
    EXPECT_EQ(boxes_.Requests().size(), boxesBefore) << "the import reported";
    EXPECT_EQ(phoneBook.ImportProgress(), nullptr);
}

// The bottom tab strip of the main window.
CTabCtrlWnd& TabStrip(MainFrameDlg& main) {
    CTabCtrlWnd* strip = nullptr;
    for (QWidget* child : main.findChildren<QWidget*>()) {
        strip = strip ? strip : dynamic_cast<CTabCtrlWnd*>(child);
    }
    EXPECT_NE(strip, nullptr);
    return *strip;
}

TEST_F(MainMenuE2E, AChatOpensWhicheverBottomTabWasSelectedAndFromTheTray) {
    LogInAndWaitRegistered("10000001", "quillo1");
    CTabCtrlWnd& strip = TabStrip(*main_);
    CIMChatDLG& chat = *main_->ChatWindow();
    TriggerTrayItem(menucmd::kSendSms);
    SmsDlg* sms = main_->Account().SmsPage();
    ASSERT_NE(sms, nullptr);
    ASSERT_TRUE(WaitFor([&] { return sms->isVisible(); }));
    ASSERT_NE(strip.CurrentTab(), nullptr);
    EXPECT_EQ(strip.CurrentTab()->id, 1);
    struct Case {
        const char* away;  // how the chat window's place was taken
        std::function<void()> takePlace;
    };
    const Case cases[] = {
        {"the SMS page, then closed by its ×", [&] { ClickControl(*sms, 1004); }},
        {"the SMS page shown", [&] { TriggerTrayItem(menucmd::kSendSms); }},
        {"the tools page", [&] { main_->SwitchView(2); }},
        {"the main window hidden to the tray", [&] { main_->hide(); }},
    };
    for (const Case& c : cases) {
        c.takePlace();
        QApplication::processEvents();
        main_->Core().Im().OpenChatWith("10000002");
        QApplication::processEvents();
        EXPECT_TRUE(main_->isVisible()) << c.away;
        EXPECT_TRUE(chat.isVisible()) << c.away;
        EXPECT_TRUE(chat.IsCurrentContact("10000002")) << c.away;
        ASSERT_NE(strip.CurrentTab(), nullptr) << c.away;
        EXPECT_EQ(strip.CurrentTab()->id, 0) << c.away << ": the strip does not show 聊天";
        EXPECT_FALSE(sms->isVisible()) << c.away;
        const QRect area = main_->screen()->availableGeometry();
        const QRect frame = main_->frameGeometry();
        if (frame.width() + 2 + chat.frameGeometry().width() <= area.width()) {
            EXPECT_FALSE(chat.frameGeometry().intersects(frame))
                << c.away << ": not docked beside the main window";
        }
        EXPECT_TRUE(area.contains(chat.frameGeometry())) << c.away << ": off the screen";
    }
    SaveScreenshot(*main_, "chat_opened_from_sms_tab");
}

TEST_F(MainMenuE2E, WithoutATrayHostCloseMinimisesAndASecondStartBringsTheWindowBack) {
    if (main_->TrayShown()) {
        GTEST_SKIP() << "a tray host runs: the close button hides to the tray";
    }
    // Before the login the login dialog is the window a second start brings back.
    main_->Logon()->showMinimized();
    OnSecondStart();
    EXPECT_FALSE(main_->Logon()->isMinimized());
    EXPECT_TRUE(main_->Logon()->isVisible());
    EXPECT_FALSE(main_->isVisible()) << "no main window before the login";

    LogInAndWaitRegistered("10000001", "quillo1");
    ClickControl(*main_, 1004);
    EXPECT_TRUE(main_->isVisible()) << "hidden with no tray icon, the program would be lost";
    main_->showMinimized();
    OnSecondStart();
    EXPECT_TRUE(main_->isVisible());
    EXPECT_FALSE(main_->isMinimized());
    EXPECT_FALSE(main_->Logon()->isVisible());

    // With no tray menu to exit from, the window manager's close asks whether to end.
    RecordingMessageBoxService no("", IDNO);
    SetMessageBoxService(&no);
    main_->close();
    SetMessageBoxService(&boxes_);
    ASSERT_EQ(no.Requests().size(), 1u);
    EXPECT_EQ(no.Requests()[0].text, "您将退出Quillo应用程序，是否继续？");
    EXPECT_FALSE(main_->HasEnded());
    EXPECT_TRUE(main_->isVisible());
    main_->close();  // answered yes
    EXPECT_TRUE(WaitFor([&] { return main_->HasEnded(); }, 5000));
}

TEST_F(MainMenuE2E, TheLoginWindowsCloseButtonEndsTheProgramBeforeTheLogin) {
    LogonDlg& logon = *main_->Logon();
    CWnd* close = logon.GetDlgItem(1004);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->Widget()->toolTip().toStdString(), "关闭");
    ClickControl(logon, 1004);
    EXPECT_TRUE(WaitFor([&] { return main_->HasEnded(); }, 5000))
        << "the close button closes, as its tooltip says";
    EXPECT_FALSE(logon.isVisible());
}

TEST(PopupDocking, AccountPopupDocksLeftUnlessTooCloseToTheScreenEdge) {
    const QSize popup(200, 150);
    const struct {
        QRect window;
        QPoint expected;
    } cases[] = {
        {QRect(400, 100, 290, 620), QPoint(198, 40)},  // room on the left
        {QRect(222, 100, 290, 620), QPoint(514, 40)},  // left edge would be 20: on the right
        {QRect(223, 100, 290, 620), QPoint(21, 40)},   // 21: still on the left
        {QRect(0, 0, 290, 620), QPoint(292, 40)},      // at the screen's edge
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountPopupPosition(c.window, popup, 40), c.expected) << c.window.x();
    }
}

// The help button sits at the main window's foot: near the screen's bottom its menu opens
// upwards, still beside the button (Qt alone would push it away from the button).
TEST(PopupDocking, ButtonMenusOpenBesideTheirButton) {
    const QRect screen(0, 0, 1280, 800);
    const QSize button(40, 40);
    const QSize menu(120, 180);
    const struct {
        QPoint button;
        QPoint expected;
    } cases[] = {
        {QPoint(647, 100), QPoint(687, 100)},    // room below: at the top-right corner
        {QPoint(647, 691), QPoint(687, 551)},    // centred main window: upwards, bottoms aligned
        {QPoint(647, 620), QPoint(687, 620)},    // ends exactly at the screen's bottom
        {QPoint(647, 621), QPoint(687, 481)},    // one pixel past it
        {QPoint(1200, 100), QPoint(1080, 100)},  // no room on the right: on the button's left
        {QPoint(647, 30), QPoint(687, 30)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MenuPlaceBesideButton(c.button, button, menu, screen), c.expected) << c.button.y();
    }
    EXPECT_EQ(MenuPlaceBesideButton(QPoint(5, 790), button, QSize(100, 900), screen), QPoint(45, 0));
}

TEST(PopupDocking, WeatherPopupGoesLeftWhenItWouldLeaveTheWorkArea) {
    const QRect screen(0, 0, 1280, 800);
    const QSize popup(300, 200);
    const struct {
        QRect window;
        QPoint expected;
    } cases[] = {
        {QRect(100, 50, 290, 620), QPoint(388, 80)},  // fits on the right
        {QRect(990, 50, 290, 620), QPoint(688, 80)},  // would pass 1280: on the left
        {QRect(692, 50, 290, 620), QPoint(980, 80)},  // ends exactly at the edge
        {QRect(693, 50, 290, 620), QPoint(391, 80)},  // one pixel past it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WeatherPopupPosition(c.window, popup, screen), c.expected) << c.window.x();
    }
}

// --- The network diagnosis. ---

TEST_F(MainMenuE2E, DiagnosisPassesEveryStepLogsInAndHidesItself) {
    CDiagnoseDlg& dlg = StartDiagnosis("10000001", "quillo1");
    EXPECT_FALSE(dlg.IsStartEnabled());
    ASSERT_TRUE(WaitFor([&] { return main_->RegistrationSuccesses() >= 1; })) << dlg.ReportText();
    using namespace diagnose;
    EXPECT_EQ(dlg.Line(kNetwork), std::string(kNetworkStep) + kPassed);
    EXPECT_EQ(dlg.Line(kLogin), std::string(kLoginStep) + kPassed);
    EXPECT_EQ(dlg.Line(kService), std::string(kServiceStep) + kPassed);
    EXPECT_EQ(dlg.Line(kServer), std::string(kServerStep) + kPassed);
    EXPECT_EQ(dlg.Line(kVerdict), kSuccessVerdict);
    EXPECT_EQ(dlg.Line(kVersion), std::string("当前软件版本：") + kProgramVersion);
    EXPECT_EQ(dlg.Line(kSystem).rfind("操作系统：", 0), 0u);
    SaveScreenshot(dlg, "diagnosis_passed");
    EXPECT_TRUE(main_->isVisible());
    EXPECT_TRUE(WaitFor([&] { return !dlg.isVisible(); })) << "hidden 5 s after the success";
}

TEST_F(MainMenuE2E, DiagnosisWithAWrongPasswordFailsTheLoginAtOnce) {
    g_env->sim().ClearLog();
    CDiagnoseDlg& dlg = StartDiagnosis("10000001", "wrong");
    ASSERT_TRUE(WaitFor([&] { return !dlg.Line(diagnose::kVerdict).empty(); }));
    using namespace diagnose;
    EXPECT_EQ(dlg.Line(kLogin), std::string(kLoginStep) + kFailed);
    EXPECT_EQ(dlg.Line(kVerdict), kLoginVerdict);
    EXPECT_TRUE(dlg.Line(kService).empty());
    EXPECT_TRUE(dlg.IsStartEnabled()) << "the user can run it again";
    int logins = 0;
    for (const opsim::LoggedRequest& r : g_env->sim().Log()) {
        logins += r.op.rfind("json:1:", 0) == 0;
    }
    EXPECT_EQ(logins, 1) << "a refused login is not tried again";
    SaveScreenshot(dlg, "diagnosis_wrong_password");
}

TEST_F(MainMenuE2E, DiagnosisTriesTheBackupWhenTheBackEndIsDown) {
    g_env->sim().SetListenerUp(0, false);
    g_env->sim().ClearLog();
    CDiagnoseDlg& dlg = StartDiagnosis("10000001", "quillo1");
    ASSERT_TRUE(WaitFor([&] { return main_->RegistrationSuccesses() >= 1; })) << dlg.ReportText();
    bool backupUsed = false;
    for (const opsim::LoggedRequest& r : g_env->sim().Log()) {
        backupUsed = backupUsed || r.listener == g_env->webBackup();
    }
    EXPECT_TRUE(backupUsed);
    EXPECT_EQ(dlg.Line(diagnose::kLogin), std::string(diagnose::kLoginStep) + diagnose::kPassed);
    WebServerInterface::GetInstance().SwapServers();

    // Both down: two tries, then the login verdict.
    g_env->sim().SetListenerUp(1, false);
    dlg.OnOK();
    ASSERT_TRUE(WaitFor([&] { return !dlg.Line(diagnose::kVerdict).empty(); }));
    EXPECT_EQ(dlg.Line(diagnose::kVerdict), diagnose::kLoginVerdict);
    EXPECT_TRUE(dlg.IsStartEnabled());
}

TEST_F(MainMenuE2E, DiagnosisShowsARefusedRegistrationWithItsCode) {
    CDiagnoseDlg& dlg = StartDiagnosis("10000003", "quillo3");
    ASSERT_TRUE(WaitFor([&] { return !dlg.Line(diagnose::kVerdict).empty(); })) << g_env->KamailioLog();
    EXPECT_EQ(dlg.Line(diagnose::kServer), std::string(diagnose::kServerStep) + diagnose::kFailed);
    EXPECT_EQ(dlg.Line(diagnose::kVerdict), "诊断结果：服务器拒绝(403)。请联系客服。");
    EXPECT_TRUE(dlg.IsStartEnabled());
    EXPECT_EQ(main_->RegistrationSuccesses(), 0);
    SaveScreenshot(dlg, "diagnosis_register_refused");
}

TEST_F(MainMenuE2E, DiagnosisWithoutNetworkStopsAtTheFirstStep) {
    ::setenv("QUILLO_DIAGNOSE_SITES", "127.0.0.1:1", 1);
    diagnose::SetMachineNetworkForTesting([] { return diagnose::MachineNetwork::kOffline; });
    CDiagnoseDlg& dlg = StartDiagnosis("10000001", "quillo1");
    ASSERT_TRUE(WaitFor([&] { return !dlg.Line(diagnose::kVerdict).empty(); }));
    diagnose::SetMachineNetworkForTesting(nullptr);
    EXPECT_EQ(dlg.Line(diagnose::kNetwork), std::string(diagnose::kNetworkStep) + diagnose::kFailed);
    EXPECT_EQ(dlg.Line(diagnose::kVerdict), diagnose::kNetworkVerdict);
    EXPECT_TRUE(dlg.Line(diagnose::kLogin).empty());
    EXPECT_TRUE(dlg.Line(diagnose::kServer).empty());
}

// The operator down on a machine that is online: the network passes, the login step fails, and
// the verdict sends the user to customer service instead of to their internet connection.
TEST_F(MainMenuE2E, DiagnosisWithTheOperatorDownBlamesTheServiceNotTheNetwork) {
    ::setenv("QUILLO_DIAGNOSE_SITES", "127.0.0.1:1", 1);
    g_env->sim().SetListenerUp(0, false);
    g_env->sim().SetListenerUp(1, false);
    diagnose::SetMachineNetworkForTesting([] { return diagnose::MachineNetwork::kOnline; });
    CDiagnoseDlg& dlg = StartDiagnosis("10000001", "quillo1");
    ASSERT_TRUE(WaitFor([&] { return !dlg.Line(diagnose::kVerdict).empty(); }));
    diagnose::SetMachineNetworkForTesting(nullptr);
    EXPECT_EQ(dlg.Line(diagnose::kNetwork), std::string(diagnose::kNetworkStep) + diagnose::kPassed);
    EXPECT_EQ(dlg.Line(diagnose::kLogin), std::string(diagnose::kLoginStep) + diagnose::kFailed);
    EXPECT_EQ(dlg.Line(diagnose::kVerdict), diagnose::kLoginVerdict);
    SaveScreenshot(dlg, "diagnosis_operator_down");
}

TEST_F(MainMenuE2E, DiagnosisStoppedMidwayWritesNothingMoreAndCanRunAgain) {
    opsim::Override slow;
    slow.mode = opsim::Override::e_trickle;
    slow.trickleMs = 200;
    slow.count = 2;
    g_env->sim().SetOverride("json:1:2", slow);
    CDiagnoseDlg& dlg = StartDiagnosis("10000001", "quillo1");
    ASSERT_TRUE(WaitFor([&] { return dlg.Line(diagnose::kLogin) == diagnose::kLoginStep; }));
    dlg.OnCancel();  // "结束"
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(dlg.IsStartEnabled());
    EXPECT_FALSE(dlg.IsRunning());
    const std::string stopped = dlg.ReportText();
    g_env->sim().ClearOverrides();
    WaitFor([] { return false; }, 1500);  // whatever the stopped worker still had in hand
    EXPECT_EQ(dlg.ReportText(), stopped) << "a stopped run writes nothing more";
    EXPECT_EQ(main_->RegistrationSuccesses(), 0);

    dlg.Create();
    dlg.OnOK();
    EXPECT_TRUE(WaitFor([&] { return main_->RegistrationSuccesses() >= 1; })) << dlg.ReportText();
}

}  // namespace

int main(int argc, char** argv) {
    return RunProgramTestsInEnvironment(argc, argv, "mainmenu_e2e_talk.log",
                                        [](LoginEnvironment& env, std::string&) {
                                            ::setenv("QUILLO_WEB_DEADLINES", "login=3", 1);
                                            if (auto site = env.sim().Listen("127.0.0.3", 0)) {
                                                g_siteAddress = env.sim().ListenerAddress(*site);
                                            }
                                            return true;
                                        });
}
