// The chat window, the user search and the profiles end to end: the program (offscreen) logged
// in as 10000001 against the simulated operator, kamailio, coturn and a real prosody; the other
// party is a second IM session of ours as 10000002, and a standard XMPP client (go-sendxmpp) as
// 10000003. A search finds 10000002 on its second page and opens a chat; faces travel both ways at
// their places; a standard client's plain text shows as it is; the own profile is saved and
// read back by the other party.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBlock>
#include <QTimer>
#include <chrono>
#include <memory>

#include "app/MessageBoxService.h"
#include "app/PreferenceSetting.h"
#include "im/chat/CIMChatDLG.h"
#include "im/profile/CIMUserInfo.h"
#include "im/search/IMSearchWindows.h"
#include "im/session/IMMessageBody.h"
#include "im/session/IMSession.h"
#include "mainwnd/LogonDlg.h"
#include "mainwnd/MainFrameDlg.h"
#include "tests/e2e/ImProgramTests.h"
#include "tests/e2e/LoginEnvironment.h"
#include "tests/e2e/ProgramTestSupport.h"
#include "tests/im/CollectingReceiver.h"
#include "tests/im/ProsodyServer.h"
#include "tests/support/PeerProcess.h"

namespace {

using namespace std::chrono_literals;

// The directory: twelve people whose nickname holds "测试", 10000002 the eleventh (second page).
std::string SearchFixture() {
    std::string tsv = "user\tnick\tname\tsex\tageid\tregion\tlocalcity\temail\tphoto\n";
    for (int i = 1; i <= 12; ++i) {
        const std::string user = i == 11 ? "10000002" : std::to_string(30000000 + i);
        tsv += user + "\t测试" + std::to_string(i) + "\t用户" + std::to_string(i) + "\t0\t1\t广东\t深圳\t" +
               user + "@example.org\t0\n";
    }
    return tsv;
}

// The other party: our own IM session with its events collected.
struct OtherParty {
    CollectingReceiver events;
    IMSession session{&events};
    bool LogIn(const std::string& user, const std::string& password) {
        session.SetServer(ProsodyServer::kHost, g_xmpp->port());
        session.SetTrustedCaFiles({g_xmpp->certificate()});
        return session.Login(password, user) && events.TakeKind(IMEV_CONNECTED) != nullptr;
    }
};

std::vector<std::string> Lines(CIMEditCtrl& edit) {
    std::vector<std::string> lines;
    for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
        QString t = b.text();
        t.replace(QChar::ObjectReplacementCharacter, QStringLiteral("[F]"));
        lines.push_back(t.toStdString());
    }
    return lines;
}

using ChatEndToEnd = ImProgramTest;

TEST_F(ChatEndToEnd, SearchChatWithFacesPlainClientAndProfile) {
    OtherParty bob;
    ASSERT_TRUE(bob.LogIn("10000002", "quillo2")) << g_xmpp->Log();
    RunProgram();
    CIMChatDLG& chat = *main_->ChatWindow();
    IMSearchWindows& search = *main_->Search();

    // Search: the first page is full, the second holds bob.
    main_->ShowSearch();
    search.Form().nick_.setText(QString::fromUtf8("测试"));
    search.Form().OnFind();
    CIMSearchResultDlg& results = search.Results();
    ASSERT_TRUE(WaitFor([&] { return results.isVisible() && results.RowCount() == 10; })) << g_xmpp->Log();
    EXPECT_FALSE(results.prev_.isEnabled());
    EXPECT_TRUE(results.next_.isEnabled());
    results.OnNextPage();
    ASSERT_TRUE(WaitFor([&] { return results.isVisible() && results.RowCount() == 2; }));
    EXPECT_TRUE(results.prev_.isEnabled());
    EXPECT_FALSE(results.next_.isEnabled());
    EXPECT_EQ(results.list_.topLevelItem(0)->text(0).toStdString(), "10000002");
    EXPECT_EQ(results.list_.topLevelItem(0)->text(2).toStdString(), "测试11");
    SaveScreenshot(results, "chat_e2e_search_page2");
    results.OnRowClicked(0);
    results.OnSendMessage();
    ASSERT_TRUE(chat.IsCurrentContact("10000002")) << "发送消息 opens the chat";
    ASSERT_TRUE(main_->ImPanel()->Model().FindContact("10000002"));
    EXPECT_EQ(main_->ImPanel()->Model().FindContact("10000002")->group, kStrangerGroup);

    // Ours to bob: Chinese with the same face twice.
    const std::string faces = CIMEditCtrl::FacesFolder();
    chat.Input().setPlainText(QString::fromUtf8("你好"));
    chat.Input().moveCursor(QTextCursor::End);
    ASSERT_TRUE(chat.Input().InsertFaceFile(faces + "/5.gif", 5));
    chat.Input().insertPlainText(QString::fromUtf8("朋友"));
    ASSERT_TRUE(chat.Input().InsertFaceFile(faces + "/5.gif", 5));
    chat.OnSend();
    auto heard = bob.events.Take([](const IMEvent& e) { return e.kind == IMEV_MESSAGE; });
    ASSERT_TRUE(heard);
    std::string text;
    std::vector<PicItem> items;
    ASSERT_TRUE(ParseMessageBody(heard->body, text, items));
    EXPECT_EQ(text, "你好 朋友 ");
    EXPECT_EQ(items, (std::vector<PicItem>{{2, "5", 0}, {5, "5", 0}}));

    // Bob's answer arrives with its face at its place.
    bob.session.SendChatMessage("10000001", BuildMessageBody("收到 谢谢", {{2, "9", 0}}));
    ASSERT_TRUE(WaitFor([&] { return Lines(chat.History()).back() == "收到[F]谢谢"; }))
        << Lines(chat.History()).back();
    std::vector<PicItem> shown;
    chat.History().ScanFaces(shown);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].name, "9");
    SaveScreenshot(chat, "chat_e2e_faces");

    // A standard client's message is plain text, shown as it came.
    testsupport::TempDir tmp;
    ASSERT_TRUE(testsupport::WriteTextFile(tmp.File("message.txt"), "来自标准客户端 <b>x</b>"));
    testsupport::PeerProcess sender;
    ASSERT_TRUE(sender.Start({"go-sendxmpp", "-u", "10000003@127.0.0.1", "-p", "quillo3", "-j",
                              std::string(ProsodyServer::kHost) + ":" + std::to_string(g_xmpp->port()), "-n",
                              "-m", tmp.File("message.txt"), "10000001@127.0.0.1"},
                             tmp.File("sendxmpp.log"), {{"HOME", tmp.path()}}));
    ASSERT_TRUE(WaitFor([&] {
        for (const IMChatMessage& m : chat.Messages()) {
            if (m.peerId == "10000003") {
                return true;
            }
        }
        return false;
    })) << sender.Log();
    IMContact* stranger = main_->ImPanel()->Model().FindContact("10000003");
    ASSERT_TRUE(stranger);
    chat.OpenChat(*stranger);
    EXPECT_EQ(Lines(chat.History()).back(), "来自标准客户端 <b>x</b>");
    EXPECT_TRUE(boxes_.Requests().empty());

    // The own profile: a new nickname saved, and bob reads it back.
    QTimer answer;
    bool answered = false;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* info = dynamic_cast<CIMUserInfo*>(w); info && info->isVisible() && !answered) {
                answered = true;
                info->nickname_.setText(QString::fromUtf8("小明同学"));
                SaveScreenshot(*info, "chat_e2e_own_profile");
                info->OnOK();
            }
        }
    });
    answer.start(50);
    main_->SendMessage(WM_COMMAND, MAKEWPARAM(1061, BN_CLICKED));  // the avatar
    answer.stop();
    ASSERT_TRUE(answered);
    EXPECT_EQ(main_->ImPanel()->Model().OwnProfile().nickname, "小明同学");
    ASSERT_TRUE(WaitFor([&] {
        bob.session.FetchVCard("10000001");
        auto card = bob.events.Take(
            [](const IMEvent& e) {
                return e.kind == IMEV_VCARD && e.vcard && e.peer.username() == "10000001";
            },
            2s);
        return card && ProfileFromVCard(*card->vcard, card->peer).nickname == "小明同学";
    }));
}

}  // namespace

int main(int argc, char** argv) {
    return RunImProgramTests(argc, argv, "chat_e2e_talk.log",
                             {{"10000001", "quillo1"}, {"10000002", "quillo2"}, {"10000003", "quillo3"}},
                             SearchFixture());
}
