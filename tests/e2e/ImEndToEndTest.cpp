// The IM page end to end: the program (main window, login dialog and IM panel in process,
// offscreen) against the simulated operator, kamailio, coturn and a real prosody on loopback;
// the other people are XMPP clients of the test. After the first registration the panel logs in,
// the roster shows with presence, friend requests are accepted and declined through the dialogs,
// a remark name survives a new run, and a delete removes the friend on both sides.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "app/PreferenceSetting.h"
#include "app/qt/QtMessageBoxService.h"
#include "im/panel/CIMpanel.h"
#include "im/panel/FriendDialogs.h"
#include "im/session/IMSession.h"
#include "mainwnd/LogonDlg.h"
#include "mainwnd/MainFrameDlg.h"
#include "mainwnd/MainWindowMessages.h"
#include "mainwnd/dial/DialPanel.h"
#include "tests/e2e/ImProgramTests.h"
#include "tests/e2e/LoginEnvironment.h"
#include "tests/e2e/ProgramTestSupport.h"
#include "tests/im/CollectingReceiver.h"
#include "tests/im/ProsodyServer.h"
#include "tests/support/SipPeers.h"
#include "tests/support/XmppTestClient.h"
#include "ui/CButton.h"
#include "ui/SharedResources.h"
#include "web/WebServerInterface.h"

namespace {

using namespace std::chrono_literals;

using Heard = testsupport::XmppTestClient::Heard;

// Another person: a plain XMPP client of the test on the test's prosody.
std::unique_ptr<testsupport::XmppTestClient> Person(const std::string& user, const std::string& password) {
    auto client = std::make_unique<testsupport::XmppTestClient>(ProsodyServer::kHost, g_xmpp->port(),
                                                                g_xmpp->certificate());
    if (!client->LogIn(user, password)) {
        return nullptr;
    }
    return client;
}

// Answers the friend dialogs the way a user would.
class DialogAnswerer {
public:
    DialogAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible()) {
                    continue;
                }
                if (auto* request = dynamic_cast<CIMRequestDlg*>(w)) {
                    requestTexts.push_back(request->text_.toPlainText().toStdString());
                    request->EndDialog(acceptRequest ? IDOK : IDCANCEL);
                } else if (auto* accept = dynamic_cast<CIMDealRequestDlg*>(w)) {
                    accept->remark_.setText(QString::fromStdString(remark));
                    accept->OnOK();
                } else if (auto* rename = dynamic_cast<CIMModifyMarkNameDlg*>(w)) {
                    rename->name_.setText(QString::fromStdString(remark));
                    rename->OnOK();
                }
            }
        });
        timer_.start(50);
    }
    bool acceptRequest = true;
    std::string remark;
    std::vector<std::string> requestTexts;

private:
    QTimer timer_;
};

class ImEndToEnd : public ImProgramTest {
protected:
    // Online as 10000001, with 10000002 among the contacts.
    void RunProgram() {
        ImProgramTest::RunProgram();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitFor([&] { return Panel().Model().FindContact("10000002") != nullptr; }));
    }
    CIMpanel& Panel() { return *main_->ImPanel(); }
    IMContact* Contact(const std::string& id) { return Panel().Model().FindContact(id); }
};

TEST_F(ImEndToEnd, FriendsPresenceRequestsRemarkAndDelete) {
    auto bob = Person("10000002", "quillo2");
    ASSERT_TRUE(bob) << g_xmpp->Log();
    {
        // Made friends beforehand, from another client of 10000001.
        auto other = Person("10000001", "quillo1");
        ASSERT_TRUE(other);
        other->SendFriendRequest("10000002", "hi");
        Heard request;
        ASSERT_TRUE(bob->Take(Heard::SubscriptionRequest, "10000001", &request));
        bob->Approve(request.jid);
        bob->SendFriendRequest("10000001", "nothing");
        Heard back;
        ASSERT_TRUE(other->Take(Heard::SubscriptionRequest, "10000002", &back));
        other->Approve(back.jid);
        ASSERT_TRUE(other->Take(Heard::Subscribed, "10000002"));
        ASSERT_TRUE(bob->Take(Heard::Subscribed, "10000001"));
    }
    RunProgram();
    EXPECT_EQ(main_->CurrentPage(), 2) << "the IM page comes up when IM is online";
    ASSERT_TRUE(Panel().Tree().FindContactItem("10000002"));
    ASSERT_TRUE(WaitFor([&] { return Contact("10000002")->presence == 0; })) << "bob is online";

    // Bob leaves (grey), then comes back (colour).
    bob.reset();
    ASSERT_TRUE(WaitFor([&] { return Contact("10000002")->presence == 5; }));
    for (const auto& group : Panel().Tree().Groups()) {
        group->expanded = true;
    }
    SaveScreenshot(*main_, "im_e2e_friend_offline");
    auto bobAgain = Person("10000002", "quillo2");
    ASSERT_TRUE(bobAgain);
    ASSERT_TRUE(WaitFor([&] { return Contact("10000002")->presence == 0; }));
    SaveScreenshot(*main_, "im_e2e_friend_online");

    // The registrar goes silent with a friend request pending, asked before or during the fall back:
    // while the login dialog stands in, the tray's clicks do what they do before the first login
    // (no request opens for the session that is gone, the login dialog comes up) and the tray does
    // not flash for a request it cannot open. Registered again, the tray flashes for it.
    DialogAnswerer answerer;
    const auto askDuringAFallBack = [&](bool askedBefore, const std::function<void()>& ask) {
        if (askedBefore) {
            ask();
            ASSERT_TRUE(WaitFor([&] { return Panel().Model().PendingNotices() == 1; }));
            EXPECT_TRUE(main_->TrayFlashing());
        }
        main_->HideForLogin();
        main_->Logon()->show();  // what the login dialog does on the registrar's silence
        if (!askedBefore) {
            ask();
            ASSERT_TRUE(WaitFor([&] { return Panel().Model().PendingNotices() == 1; }));
        }
        EXPECT_FALSE(main_->TrayFlashing()) << "the tray flashes for a request it cannot open";
        const std::size_t opened = answerer.requestTexts.size();
        const struct {
            const char* name;
            UINT message;
        } clicks[] = {{"a click", WM_LBUTTONDOWN}, {"a double click", WM_LBUTTONDBLCLK}};
        for (const auto& [click, message] : clicks) {
            main_->SendMessage(WM_TRAY_NOTIFY, 0, message);
            main_->SendMessage(WM_TRAY_NOTIFY, 0, WM_LBUTTONUP);
            QApplication::processEvents();
            EXPECT_EQ(answerer.requestTexts.size(), opened) << click << " opened the request";
            EXPECT_EQ(Panel().Model().PendingNotices(), 1u) << click;
            EXPECT_FALSE(main_->isVisible()) << click << " brought the main window over the login dialog";
            EXPECT_TRUE(main_->Logon()->isVisible()) << click;
            EXPECT_FALSE(main_->TrayFlashing()) << click;
        }
        main_->OnLoginSucceeded(false);  // registered again
        EXPECT_TRUE(main_->isVisible());
        EXPECT_TRUE(main_->TrayFlashing()) << "the pending request is not announced";
    };

    // Carol asks during a fall back; after it the tray click opens the request, the user accepts
    // with a remark name.
    auto carol = Person("10000003", "quillo3");
    ASSERT_TRUE(carol);
    askDuringAFallBack(false, [&] { carol->SendFriendRequest("10000001", "我是Carol"); });
    ASSERT_FALSE(HasFatalFailure());
    answerer.remark = "Carol";
    main_->SendMessage(WM_TRAY_NOTIFY, 0, WM_LBUTTONDOWN);
    ASSERT_EQ(answerer.requestTexts, (std::vector<std::string>{"我是Carol"}));
    ASSERT_TRUE(Contact("10000003"));
    EXPECT_EQ(Contact("10000003")->name, "Carol");
    ASSERT_TRUE(carol->Take(Heard::Subscribed, "10000001"));
    Heard back;
    ASSERT_TRUE(carol->Take(Heard::SubscriptionRequest, "10000001", &back));
    EXPECT_EQ(back.text, "") << "the request back carries no text the user did not write";
    carol->Approve(back.jid);
    ASSERT_TRUE(WaitFor([&] { return Contact("10000003")->presence == 0; }));

    // Dave asks before a fall back; after it the user declines, and dave's request is withdrawn.
    auto dave = Person("10000004", "quillo4");
    ASSERT_TRUE(dave);
    askDuringAFallBack(true, [&] { dave->SendFriendRequest("10000001", ""); });
    ASSERT_FALSE(HasFatalFailure());
    answerer.acceptRequest = false;
    main_->SendMessage(WM_TRAY_NOTIFY, 0, WM_LBUTTONDOWN);
    EXPECT_EQ(answerer.requestTexts.back(), "无附带信息");
    EXPECT_FALSE(Contact("10000004"));
    EXPECT_EQ(Panel().Model().PendingNotices(), 0u);
    EXPECT_TRUE(dave->Take(Heard::Unsubscribed, "10000001")) << "the approval is withdrawn";

    // A remark name for bob reaches the server and survives a new run of the program.
    answerer.remark = "老王";
    Panel().Model().OnRemarkNameCmd(*Contact("10000002"));
    EXPECT_EQ(Contact("10000002")->name, "老王");
    ASSERT_TRUE(core_->Im().Session()->Flush(10s));
    RunProgram();
    EXPECT_EQ(Contact("10000002")->name, "老王");
    EXPECT_TRUE(Contact("10000003"));

    // Deleting carol removes her row here and us from her roster.
    const std::size_t boxes = boxes_.Requests().size();
    Panel().Model().OnDeleteFriendCmd(*Contact("10000003"));
    ASSERT_GT(boxes_.Requests().size(), boxes);
    EXPECT_EQ(boxes_.Requests()[boxes].text, "确定删除？");
    EXPECT_FALSE(Contact("10000003"));
    EXPECT_FALSE(Panel().Tree().FindContactItem("10000003"));
    EXPECT_TRUE(carol->Take(Heard::UnsubscriptionRequest, "10000001") ||
                carol->Take(Heard::Unsubscribed, "10000001"));
    for (const auto& group : Panel().Tree().Groups()) {
        group->expanded = true;
    }
    SaveScreenshot(*main_, "im_e2e_after_delete");
}

// Two copies of one account. The newer login keeps the IM; the program, thrown off by it, says
// why and stays off (registration refreshes do not bring it back either) until the user's
// presence menu logs it in, which throws the other copy off in turn. A connection that merely
// drops comes back by itself and leaves the user on the page he is on.
TEST_F(ImEndToEnd, ALoginElsewhereKeepsTheAccountUntilTheUserLogsInHereAgain) {
    ImProgramTest::RunProgram();
    ASSERT_FALSE(HasFatalFailure());
    IMPanelModel& model = Panel().Model();
    EXPECT_EQ(main_->CurrentPage(), 2) << "the first IM login of the run brings the IM page";
    main_->OnDialTab();
    const int dialPage = main_->CurrentPage();
    ASSERT_NE(dialPage, 2);

    // The server restarts: the relogin comes by itself, and the dial page stays.
    ASSERT_TRUE(g_xmpp->Restart()) << g_xmpp->error();
    ASSERT_TRUE(WaitFor([&] { return !model.LoggedIn(); }));
    ASSERT_TRUE(WaitFor([&] { return model.LoggedIn(); }, 90000)) << g_xmpp->Log();
    EXPECT_EQ(main_->CurrentPage(), dialPage) << "a relogin turned to the IM page";

    // The registrar falls silent: the login dialog shows in place of the main window. Meanwhile
    // another copy of 10000001 logs in and takes the connection over.
    main_->HideForLogin();
    main_->Logon()->OnRegisterNoResponse(false);
    CollectingReceiver otherEvents;
    IMSession other(&otherEvents);
    other.SetServer(ProsodyServer::kHost, g_xmpp->port());
    other.SetTrustedCaFiles({g_xmpp->certificate()});
    ASSERT_TRUE(other.Login("quillo1", "10000001"));
    ASSERT_TRUE(otherEvents.TakeKind(IMEV_CONNECTED)) << g_xmpp->Log();
    const auto told = [&] {
        const auto boxes = boxes_.Requests();
        return std::count_if(boxes.begin(), boxes.end(), [](const MessageBoxRequest& b) {
            return b.caption == "IM提示" && b.text == kLoggedInElsewhereText;
        });
    };
    ASSERT_TRUE(WaitFor([&] { return told() == 1; })) << "no word of the login elsewhere";
    EXPECT_FALSE(model.LoggedIn());
    EXPECT_EQ(main_->CurrentPage(), dialPage);
    // Registered again (the main window back), and three relogin periods later, the newer copy
    // is still on.
    const int registered = main_->RegistrationSuccesses();
    core_->Registration().Register();
    ASSERT_TRUE(WaitFor([&] { return main_->RegistrationSuccesses() > registered; }));
    EXPECT_TRUE(main_->isVisible());
    EXPECT_FALSE(WaitFor(
        [&] { return model.LoggedIn() || model.Connecting() || otherEvents.Count(IMEV_DISCONNECTED) > 0; },
        15000))
        << "the program logged in again by itself";
    EXPECT_EQ(told(), 1);

    // The user's presence menu: this copy logs in, and the other one is the one thrown off.
    main_->SendMessage(WM_COMMAND, MAKEWPARAM(32821, BN_CLICKED), 0);
    ASSERT_TRUE(WaitFor([&] { return model.LoggedIn(); })) << g_xmpp->Log();
    auto kicked = otherEvents.TakeKind(IMEV_DISCONNECTED);
    ASSERT_TRUE(kicked);
    EXPECT_TRUE(kicked->resourceConflict);
    EXPECT_EQ(main_->CurrentPage(), dialPage) << "the user's login turned to the IM page";
    other.Disconnect();
}

// Another copy takes the IM over while a call is on: ringing in, dialing out, connected. What the
// user is told comes by itself, so it blocks nothing: the hang-up button takes the click while the
// box shows, the presence shows offline, and the box stays after the call ended until the user
// answers it. A second takeover while it shows stacks no second box.
TEST_F(ImEndToEnd, ATakeoverDuringACallLeavesTheHangUpClickable) {
    ASSERT_NO_FATAL_FAILURE(WriteSettings([](PreferenceSetting& s) { s.CallType = true; }));  // SIP calls
    ImProgramTest::RunProgram();
    ASSERT_FALSE(HasFatalFailure());
    // The boxes shown as the user sees them, counted.
    struct CountedBoxes : QtMessageBoxService {
        int asked = 0;  // UI thread
        int Show(const MessageBoxRequest& request) override {
            ++asked;
            return QtMessageBoxService::Show(request);
        }
        void ShowNotice(const MessageBoxRequest& request) override {
            ++asked;
            QtMessageBoxService::ShowNotice(request);
        }
    } shownBoxes;
    shownBoxes.FollowActiveWindow();
    SetMessageBoxService(&shownBoxes);
    struct RestoreBoxes {
        MessageBoxService* recording;
        ~RestoreBoxes() { SetMessageBoxService(recording); }
    } restore{&boxes_};
    IMPanelModel& model = Panel().Model();
    auto* dial = dynamic_cast<DialPanel*>(main_->GetDialPanel());
    ASSERT_NE(dial, nullptr);
    const auto control = [&](QWidget& parent, int id) -> QWidget* {
        for (QWidget* child : parent.findChildren<QWidget*>()) {
            if (auto* control = dynamic_cast<CWnd*>(child); control && control->GetDlgCtrlID() == id) {
                return child;
            }
        }
        return nullptr;
    };
    QWidget* hangUp = control(*dial, DialPanel::kHangUpId);
    auto* presence = dynamic_cast<CButton*>(control(*main_, 1159));
    ASSERT_TRUE(hangUp && presence);
    const auto status = [&] { return dial->StatusLabel().GetWindowText(); };
    const auto notices = [] {
        std::vector<QMessageBox*> shown;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (box && box->isVisible() && box->text() == QString::fromUtf8(kLoggedInElsewhereText)) {
                shown.push_back(box);
            }
        }
        return shown;
    };
    const std::string registrar = "127.0.0.1:" + std::to_string(g_env->sipPort());
    const struct {
        const char* moment;
        bool callsUs;
        bool answers;
        const char* shows;  // the status line's text once the call is at the moment
    } moments[] = {
        {"a call ringing in", true, false, "10099 来电"},
        {"dialing out, the phone ringing", false, false, "等待对方接听"},
        {"connected", false, true, "通话中"},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.moment);
        main_->OnDialTab();
        testsupport::BaresipPeer phone;
        std::vector<std::string> dialUs;
        if (m.callsUs) {
            dialUs = {"-e", "/dial sip:10000001@" + registrar};
        }
        ASSERT_TRUE(phone.Start({"10099", "quillopeer", g_env->sipPort(), m.answers, 1000.0, dialUs}))
            << phone.Log();
        ASSERT_TRUE(phone.WaitRegistered()) << phone.Log();
        if (!m.callsUs) {
            dial->Service().DialNumber("10099");
        }
        ASSERT_TRUE(WaitFor([&] { return status().rfind(m.shows, 0) == 0; }, 30000))
            << status() << phone.Log();

        // The other copy logs in. While its notice shows: a second takeover, then the user's click
        // on the hang-up button, then the notice answered once the call is gone.
        CollectingReceiver otherEvents;
        IMSession other(&otherEvents);
        other.SetServer(ProsodyServer::kHost, g_xmpp->port());
        other.SetTrustedCaFiles({g_xmpp->certificate()});
        ASSERT_TRUE(other.Login("quillo1", "10000001"));
        ASSERT_TRUE(otherEvents.TakeKind(IMEV_CONNECTED)) << g_xmpp->Log();
        int stage = 0;
        bool hungUp = false, stayedAfterTheCall = false, shownOffline = false;
        std::size_t shownAtOnce = 0;
        const int toldBefore = shownBoxes.asked;
        QDeadlineTimer deadline;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const std::vector<QMessageBox*> shown = notices();
            shownAtOnce = std::max(shownAtOnce, shown.size());
            if (stage == 0 && !shown.empty()) {
                shownOffline = presence->ToolTipText() == "离线" && !model.LoggedIn();
                // Through the window system, as the user's click comes: a modal box would block it.
                QTest::mouseClick(hangUp->window()->windowHandle(), Qt::LeftButton, {},
                                  hangUp->mapTo(hangUp->window(), hangUp->rect().center()));
                deadline.setRemainingTime(10000);
                stage = 1;
            } else if (stage == 1 && (!core_->Sip().HasActiveLine() || deadline.hasExpired())) {
                hungUp = !core_->Sip().HasActiveLine();
                // Taken over once more (after a login of the user's) while the notice still shows.
                QTimer::singleShot(0, [&] {
                    IMEvent again;
                    again.kind = IMEV_DISCONNECTED;
                    again.resourceConflict = true;
                    model.OnIMEvent(again);
                });
                deadline.setRemainingTime(10000);
                stage = 2;
            } else if (stage == 2 && (shownBoxes.asked == toldBefore + 2 || deadline.hasExpired())) {
                stayedAfterTheCall = !shown.empty();
                stage = 3;
            } else if (stage == 3) {
                for (QMessageBox* box : shown) {
                    box->button(QMessageBox::Ok)->click();
                }
                stage = shown.empty() ? 4 : 3;
            }
        });
        poll.start(20);
        EXPECT_TRUE(WaitFor([&] { return stage == 4; }, 60000)) << "stage " << stage;
        poll.stop();
        EXPECT_TRUE(hungUp) << "the hang-up button took no click under the notice";
        EXPECT_TRUE(shownOffline) << "the presence is not shown offline under the notice";
        EXPECT_TRUE(stayedAfterTheCall) << "the notice went with the call";
        EXPECT_EQ(shownBoxes.asked, toldBefore + 2);
        EXPECT_EQ(shownAtOnce, 1u) << "a second takeover stacked a second box";
        EXPECT_EQ(status().rfind(m.shows, 0), std::string::npos) << "the call still shows";

        // The user's presence menu takes the IM back for the next moment.
        main_->SendMessage(WM_COMMAND, MAKEWPARAM(32821, BN_CLICKED), 0);
        ASSERT_TRUE(WaitFor([&] { return model.LoggedIn(); })) << g_xmpp->Log();
        other.Disconnect();
    }
}

}  // namespace

int main(int argc, char** argv) {
    return RunImProgramTests(
        argc, argv, "im_e2e_talk.log",
        {{"10000001", "quillo1"}, {"10000002", "quillo2"}, {"10000003", "quillo3"}, {"10000004", "quillo4"}},
        "user\tnick\tname\tsex\tageid\tregion\tlocalcity\temail\tphoto\n");
}
