// The chat window offscreen: faces inside the text (scanned back with their positions), sending
// with its refusals and pacing, Enter and Ctrl+Enter, received bodies shown as plain text with
// their faces only where a face may stand, the picker's grid and hover, and screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

#include "app/MessageBoxService.h"
#include "im/chat/CIMChatDLG.h"
#include "im/session/IMMessageBody.h"
#include "tests/im/WindowsUiSupport.h"
#include "ui/BalloonNotice.h"

namespace {

// Face 7's picture, as built into the binary directory.
const std::string kFace7 = std::string(QUILLO_BINARY_DIR) + "/app/faces/7.gif";

// Each PicItem is compared as position, face name and a type that is 0 throughout.
std::vector<PicItem> Scan(const CIMEditCtrl& edit) {
    std::vector<PicItem> faces;
    edit.ScanFaces(faces);
    return faces;
}

TEST(EditCtrl, ScanFacesGivesNamesAndPositions) {
    CIMEditCtrl edit;
    EXPECT_TRUE(Scan(edit).empty()) << "an empty box";
    edit.setPlainText("just text, 没有表情");
    EXPECT_TRUE(Scan(edit).empty()) << "text without faces";

    edit.setPlainText("ab");
    edit.moveCursor(QTextCursor::End);
    ASSERT_TRUE(edit.InsertFaceFile(kFace7, 7));
    edit.insertPlainText("中");
    ASSERT_TRUE(edit.InsertFaceFile(kFace7, 7));
    ASSERT_TRUE(edit.InsertFaceFile(kFace7, 7));
    // Each face takes one character position. "ab" fills 0–1, a face takes 2, "中" takes 3, and two
    // more faces take 4 and 5.
    EXPECT_EQ(Scan(edit), (std::vector<PicItem>{{2, "7", 0}, {4, "7", 0}, {5, "7", 0}}))
        << "the same face twice side by side still gives two items";
    // MessageText writes each face as a space.
    EXPECT_EQ(edit.MessageText(), "ab 中  ");

    // A bad face leaves the text as it was.
    const int before = edit.document()->characterCount();
    // InsertFace refuses a name with a path in it, and InsertFaceFile refuses a file that is not
    // an image. The unchanged character count shows that neither leaves a partial insert behind.
    EXPECT_FALSE(edit.InsertFace("../7"));
    EXPECT_FALSE(edit.InsertFaceFile(std::string(QUILLO_SOURCE_DIR) + "/README.md", 1));
    EXPECT_EQ(edit.document()->characterCount(), before);
}

// Puts the data on the clipboard and pastes it at the caret, as Ctrl+V does.
void Paste(CIMEditCtrl& edit, QMimeData* data) {
    // The clipboard takes ownership of the mime data, so the new objects from Plain and HtmlOnly
    // are never deleted here.
    QApplication::clipboard()->setMimeData(data);
    edit.paste();
}

QMimeData* Plain(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

// Only HTML is set, so the box has to get its text from the markup.
QMimeData* HtmlOnly(const QString& html) {
    auto* data = new QMimeData;
    data->setHtml(html);
    return data;
}

// Each case runs in a new box that is shown and focused, so key clicks arrive as typing.
TEST(EditCtrl, TypedAndPastedTextStaysTextBesideFaces) {
    struct Step {
        enum Kind { Face, Typed, Pasted, Rich } kind;
        QString text;
    };
    // Pasted "a\r\nb" becomes one line break: a at 0, the break at 1, b at 2, and the face at 3.
    // Pasted rich text keeps its words but drops its image, so the face list stays as it was.
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::string text;
        std::vector<PicItem> faces;
    } cases[] = {
        {"a face, then pasted text", {{Step::Face, {}}, {Step::Pasted, "abc"}}, " abc", {{0, "7", 0}}},
        {"a face, then typed text", {{Step::Face, {}}, {Step::Typed, "abc"}}, " abc", {{0, "7", 0}}},
        {"text around two faces",
         {{Step::Typed, "x"}, {Step::Face, {}}, {Step::Pasted, "粘贴"}, {Step::Face, {}}, {Step::Typed, "y"}},
         "x 粘贴 y",
         {{1, "7", 0}, {4, "7", 0}}},
        {"rich text after a face: its words only",
         {{Step::Face, {}}, {Step::Rich, "<b>bold</b> <i>it</i><img src=\"x.png\">"}},
         " bold it",
         {{0, "7", 0}}},
        {"pasted line breaks", {{Step::Pasted, "a\r\nb"}, {Step::Face, {}}}, "a\nb ", {{3, "7", 0}}},
    };
    for (const auto& c : cases) {
        CIMEditCtrl edit;
        edit.show();
        edit.setFocus();
        for (const Step& step : c.steps) {
            switch (step.kind) {
                case Step::Face:
                    ASSERT_TRUE(edit.InsertFaceFile(kFace7, 7)) << c.name;
                    break;
                case Step::Typed:
                    QTest::keyClicks(&edit, step.text);
                    break;
                case Step::Pasted:
                    Paste(edit, Plain(step.text));
                    break;
                case Step::Rich:
                    Paste(edit, HtmlOnly(step.text));
                    break;
            }
        }
        EXPECT_EQ(edit.MessageText(), c.text) << c.name;
        EXPECT_EQ(Scan(edit), c.faces) << c.name;
    }
}

// The copied selection runs from position 1 to 4: "b", the face, "c". Pasted after ">", the face
// lands at position 2.
TEST(EditCtrl, AFacePieceCopiedFromAChatBoxPastesWithItsFaces) {
    CIMEditCtrl from;
    from.insertPlainText("ab");
    ASSERT_TRUE(from.InsertFaceFile(kFace7, 7));
    from.insertPlainText("cd");
    QTextCursor selection(from.document());
    selection.setPosition(1);
    selection.setPosition(4, QTextCursor::KeepAnchor);  // "b", the face, "c"
    from.setTextCursor(selection);
    from.copy();
    CIMEditCtrl to;
    to.insertPlainText(">");
    to.paste();
    EXPECT_EQ(to.MessageText(), ">b c");
    EXPECT_EQ(Scan(to), (std::vector<PicItem>{{2, "7", 0}}));
    // Other programs see the face as a space in the clipboard's plain text.
    EXPECT_EQ(QApplication::clipboard()->text(), "b c") << "other programs get the text";
}

class ChatWindowTest : public ::testing::Test {
protected:
    // A recording message box service takes the place of real boxes, so boxes can be counted. The
    // hooks record every send and every tab selection and fix the own nickname and number. The
    // window starts created and online.
    void SetUp() override {
        SetMessageBoxService(&boxes_);
        ChatWindowHooks hooks;
        hooks.send = [this](const std::string& to, const std::string& body) { sent_.push_back({to, body}); };
        hooks.ownIdentity = [] { return std::make_pair(std::string("小明"), std::string("10000001")); };
        hooks.tabSelected = [this](IMContact& c) { selected_.push_back(c.id); };
        chat_ = std::make_unique<CIMChatDLG>(hooks);
        chat_->Create();
        chat_->SetReady(true);
    }
    void TearDown() override { SetMessageBoxService(nullptr); }

    // A deque, as in the tab tests, so references handed to the window stay valid while more
    // contacts are added.
    IMContact& Contact(const std::string& id, const std::string& nick) {
        contacts_.push_back(IMContact{});
        contacts_.back().id = id;
        contacts_.back().nickname = nick;
        return contacts_.back();
    }
    // Replaces the input text and puts the caret at the end, so later face inserts append.
    void Type(const std::string& text) {
        chat_->Input().setPlainText(QString::fromStdString(text));
        chat_->Input().moveCursor(QTextCursor::End);
    }
    // The text of the newest balloon, after the UI thread made it.
    std::string Balloon() {
        // Balloons appear only after pending events run; without any balloon the result is an
        // empty string.
        QApplication::processEvents();
        const auto open = OpenBalloons();
        return open.isEmpty() ? std::string() : open.back()->Text();
    }
    // Each open balloon is asked to close and ticked once, then events run. The next Balloon()
    // call then sees only a newer balloon.
    void CloseBalloons() {
        for (CBalloonMsgWnd* b : OpenBalloons()) {
            b->RequestClose();
            b->Tick();
        }
        QApplication::processEvents();
    }
    // Hands an incoming message to the window. The history is shown again only when the sender is
    // the current tab.
    void Receive(IMContact& from, const std::string& body, const std::string& name = "") {
        IMEvent event;
        event.kind = IMEV_MESSAGE;
        event.body = body;
        event.name = name;
        chat_->AddIncomingMessage(event, from);
        if (chat_->IsCurrentContact(from.id)) {
            chat_->ShowHistory();
        }
    }
    // The history's blocks as text, faces as "[F]".
    std::vector<std::string> HistoryLines() {
        std::vector<std::string> lines;
        for (QTextBlock b = chat_->History().document()->begin(); b.isValid(); b = b.next()) {
            QString t = b.text();
            // Qt marks each inline image with the object replacement character, so each face turns
            // into "[F]".
            t.replace(QChar::ObjectReplacementCharacter, QStringLiteral("[F]"));
            lines.push_back(t.toStdString());
        }
        return lines;
    }
    std::vector<PicItem> HistoryFaces() { return Scan(chat_->History()); }

    RecordingMessageBoxService boxes_;
    std::unique_ptr<CIMChatDLG> chat_;
    std::deque<IMContact> contacts_;
    std::vector<std::pair<std::string, std::string>> sent_;
    std::vector<std::string> selected_;
};

TEST_F(ChatWindowTest, SendChecksAndPacing) {
    // Up, but no chat open.
    Type("hello");
    // With no chat open, the no-contact refusal appears even though there is text.
    chat_->OnSend();
    EXPECT_EQ(Balloon(), "请先从社区好友里选择一个聊天对象！");
    CloseBalloons();

    IMContact& bob = Contact("10000002", "Bob");
    chat_->OpenChat(bob);
    // 301 one-byte letters are one over the limit, so nothing is sent.
    Type(std::string(301, 'a'));
    chat_->OnSend();
    EXPECT_EQ(Balloon(), "发送内容太多，请分批发送！");
    CloseBalloons();
    EXPECT_TRUE(sent_.empty());

    Type(std::string(300, 'a'));
    chat_->OnSend();
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].first, "10000002");
    // The body equals BuildMessageBody of the text with no faces, and a successful send empties
    // the input.
    EXPECT_EQ(sent_[0].second, BuildMessageBody(std::string(300, 'a'), {}));
    EXPECT_TRUE(chat_->Input().toPlainText().isEmpty());

    // Within the pacing second the next one waits and keeps its text.
    Type("second");
    // The second send falls within the pacing second, so it is refused and the text stays in the
    // box.
    chat_->OnSend();
    EXPECT_EQ(Balloon(), "发送消息频率过快哦，休息会吧！");
    CloseBalloons();
    EXPECT_EQ(sent_.size(), 1u);
    EXPECT_EQ(chat_->Input().toPlainText(), "second");
    // WaitUntil keeps running events while polling, so the pacing can end. It gives up after 30 s.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return chat_->CanSend(); }));
    chat_->OnSend();
    EXPECT_EQ(sent_.size(), 2u);

    // Offline: nothing is sent, the window says why, and the typed text and its face wait in the
    // box, by Enter as by the button; back online, the same text goes out.
    chat_->SetReady(false);
    // Pacing is waited out first, so that once the window is back online the send at the end is
    // not refused as too fast.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return chat_->CanSend(); }));
    Type("kept");
    ASSERT_TRUE(chat_->Input().InsertFaceFile(kFace7, 7));
    const auto typed = [&] {
        return std::make_pair(chat_->Input().MessageText(), Scan(chat_->Input()).size());
    };
    // A snapshot of the message text and the face count; neither the button nor Enter may change
    // them while offline.
    const auto before = typed();
    for (const bool byEnter : {false, true}) {
        if (byEnter) {
            chat_->Input().setFocus();
            QTest::keyClick(&chat_->Input(), Qt::Key_Return);
        } else {
            chat_->OnSend();
        }
        EXPECT_EQ(Balloon(), "已离线，消息未能发送，请重新登录后再发送！")
            << (byEnter ? "Enter" : "send button");
        CloseBalloons();
        EXPECT_EQ(typed(), before) << (byEnter ? "Enter" : "send button");
        EXPECT_EQ(sent_.size(), 2u);
    }
    chat_->SetReady(true);
    chat_->OnSend();
    ASSERT_EQ(sent_.size(), 3u);
    // The face after "kept" sits at position 4 and is written as a space, so the text is "kept ".
    EXPECT_EQ(sent_[2].second, BuildMessageBody("kept ", {{4, "7", 0}}));
}

TEST_F(ChatWindowTest, AFaceAndPastedTextArriveAsComposed) {
    IMContact& bob = Contact("10000002", "Bob");
    chat_->OpenChat(bob);
    chat_->Input().setFocus();
    // The picker's choice goes in at the caret; the pasted text follows it, and Enter sends both.
    chat_->OnFaceChosen(kFace7, 7);
    Paste(chat_->Input(), Plain("abc"));
    QTest::keyClick(&chat_->Input(), Qt::Key_Return);
    ASSERT_EQ(sent_.size(), 1u);
    std::string text;
    std::vector<PicItem> faces;
    ASSERT_TRUE(ParseMessageBody(sent_[0].second, text, faces));
    EXPECT_EQ(text, " abc");
    EXPECT_EQ(faces, (std::vector<PicItem>{{0, "7", 0}}));
    EXPECT_EQ(HistoryLines().back(), "[F]abc") << "one face, then the text";
}

TEST_F(ChatWindowTest, EnterSendsAndCtrlEnterBreaksAtTheEnd) {
    IMContact& bob = Contact("10000002", "Bob");
    chat_->OpenChat(bob);
    Type("前后");
    QTextCursor c = chat_->Input().textCursor();
    c.setPosition(1);
    chat_->Input().setTextCursor(c);
    // With the caret at 1, Ctrl+Enter adds the break at the end of the text and sends nothing.
    QTest::keyClick(&chat_->Input(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(chat_->Input().toPlainText(), "前后\n") << "the break goes at the end, not at the caret";
    EXPECT_TRUE(sent_.empty());
    // A plain Enter sends the whole text, with its trailing break.
    QTest::keyClick(&chat_->Input(), Qt::Key_Return);
    ASSERT_EQ(sent_.size(), 1u);
    std::string text;
    std::vector<PicItem> faces;
    ASSERT_TRUE(ParseMessageBody(sent_[0].second, text, faces));
    EXPECT_EQ(text, "前后\n");
}

TEST_F(ChatWindowTest, SentFacesTravelWithTheirPositions) {
    IMContact& bob = Contact("10000002", "Bob");
    chat_->OpenChat(bob);
    Type("你好");
    ASSERT_TRUE(chat_->Input().InsertFaceFile(kFace7, 7));
    chat_->Input().insertPlainText("!");
    ASSERT_TRUE(chat_->Input().InsertFaceFile(std::string(QUILLO_BINARY_DIR) + "/app/faces/12.gif", 12));
    chat_->OnSend();
    ASSERT_EQ(sent_.size(), 1u);
    std::string text;
    std::vector<PicItem> faces;
    ASSERT_TRUE(ParseMessageBody(sent_[0].second, text, faces));
    // The faces at positions 2 and 4 are written as spaces around "!".
    EXPECT_EQ(text, "你好 ! ");
    EXPECT_EQ(faces, (std::vector<PicItem>{{2, "7", 0}, {4, "12", 0}}));
    // The own message shows with its faces under the own nickname.
    EXPECT_EQ(HistoryLines().at(1), "你好[F]![F]");
    // The header block starts with the own nickname and two spaces, which is 8 bytes, since "小明"
    // takes 6 bytes in UTF-8.
    EXPECT_EQ(HistoryLines().at(0).substr(0, 8), "小明  ");
    // Faces in the history are offset by 13: the header's 4 characters and its 8-character time
    // make 12, plus 1 for the block break.
    EXPECT_EQ(HistoryFaces(), (std::vector<PicItem>{{2 + 13, "7", 0}, {4 + 13, "12", 0}}));
}

TEST_F(ChatWindowTest, ReceivedBodiesArePlainTextAndFacesStayInsideTheirMessage) {
    IMContact& bob = Contact("10000002", "Bob");
    chat_->OpenChat(bob);
    const struct {
        std::string body;
        std::string shown;
    } cases[] = {
        // Faces at their places; a position past the end goes at the end; before the start is
        // clamped to the start (the header above is never touched).
        {BuildMessageBody("a b c", {{1, "7", 0}, {3, "7", 0}}), "a[F]b[F]c"},
        {BuildMessageBody("xy", {{40, "7", 0}}), "xy[F]"},
        {R"({"msgTxt":"xy","picGroups":[{"pos":-9,"name":"7","type":0}]})", "[F]y"},
        // Names that are not 1-4 digits show nothing, and never reach outside the folder.
        {R"({"msgTxt":"a b c d","picGroups":[{"pos":1,"name":"../7"},{"pos":3,"name":"12345"},{"pos":5,"name":"x"}]})",
         "a b c d"},
        // A face number without a file is skipped, without a box.
        {BuildMessageBody("p q", {{1, "9999", 0}}), "p q"},
        // Markup is text.
        {BuildMessageBody("<b>bold</b> &amp;", {}), "<b>bold</b> &amp;"},
        // What a standard client sends: the body itself.
        {"plain <i>words</i>", "plain <i>words</i>"},
    };
    // Each body is appended under its own header. The last line is the body, and the line before
    // it must still begin with "Bob  ".
    for (const auto& c : cases) {
        Receive(bob, c.body, "Bob");
        const auto lines = HistoryLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.back(), c.shown) << c.body;
        EXPECT_EQ(lines[lines.size() - 2].substr(0, 5), "Bob  ") << "the header stays as it was";
    }
    // No case, including the face with no file, asks the message box service for a box.
    EXPECT_TRUE(boxes_.Requests().empty()) << "received content never opens a box";
}

// A peer that floods the chat, or sends one huge message, costs the history a bounded amount:
// each arrival is appended (nothing shown before is laid out again), the history keeps the
// newest messages under a mark, a huge body is cut with a mark, a face position of any size
// stays inside its message, and the caret of a user typing meanwhile stays where it was.
TEST_F(ChatWindowTest, AFloodIsAppendedAndBounded) {
    IMContact& bob = Contact("10000002", "Bob");
    chat_->OpenChat(bob);
    Receive(bob, BuildMessageBody("first", {}), "Bob");
    Receive(bob, BuildMessageBody("second", {}), "Bob");

    // Records how many characters each history change removes; appending alone always removes 0.
    std::vector<int> removed;
    QObject::connect(chat_->History().document(), &QTextDocument::contentsChange,
                     [&removed](int, int charsRemoved, int) { removed.push_back(charsRemoved); });
    // A caret at position 1 inside "ab" that must not move when a message arrives.
    Type("ab");
    QTextCursor caret = chat_->Input().textCursor();
    caret.setPosition(1);
    chat_->Input().setTextCursor(caret);
    Receive(bob, BuildMessageBody("third", {}), "Bob");
    EXPECT_EQ(HistoryLines().back(), "third");
    ASSERT_FALSE(removed.empty());
    EXPECT_EQ(*std::max_element(removed.begin(), removed.end()), 0) << "an arrival only appends";
    EXPECT_EQ(chat_->Input().textCursor().position(), 1) << "the typing user's caret stays";
    EXPECT_EQ(chat_->Input().toPlainText(), "ab");

    // Together with first, second and third, there are kShownMessagesPerChat + 8 messages. Only
    // the newest kShownMessagesPerChat are kept, which drops first, second, third and m0..m4, so
    // m5 is the oldest one shown.
    for (std::size_t i = 0; i < kShownMessagesPerChat + 5; ++i) {
        Receive(bob, BuildMessageBody("m" + std::to_string(i), {}), "Bob");
    }
    auto lines = HistoryLines();
    EXPECT_EQ(lines.front(), "……更早的消息未显示");
    EXPECT_EQ(lines.size(), 1 + 2 * kShownMessagesPerChat) << "the mark, then a header and a body each";
    EXPECT_EQ(lines[2], "m5") << "the oldest shown";
    EXPECT_EQ(lines.back(), "m" + std::to_string(kShownMessagesPerChat + 4));

    const std::string huge(60000, 'x');  // within what a body may hold, far past what is shown
    // Face positions at the largest and smallest int must end up at the end and the start of this
    // one message, without overflowing.
    Receive(bob, BuildMessageBody(huge, {{2147483647, "7", 0}, {-2147483647 - 1, "7", 0}}), "Bob");
    lines = HistoryLines();
    const std::string& shown = lines.back();
    EXPECT_EQ(shown.rfind("[F]xx", 0), 0u)
        << "a face before the start is clamped to it: " << shown.substr(0, 40);
    EXPECT_NE(shown.find("未显示"), std::string::npos) << "the cut is marked";
    EXPECT_LT(shown.size(), static_cast<std::size_t>(kShownCharsPerMessage) + 100);
    EXPECT_EQ(shown.substr(shown.size() - 3), "[F]") << "a face past the end goes at the end";

    // Another chat and back: laid out anew from the newest messages, the mark first.
    IMContact& carol = Contact("10000003", "");
    // Switching away and back lays the history out again. The huge message now counts among the
    // newest, so the oldest shown moves from m5 to m6.
    chat_->OpenChat(carol);
    chat_->OpenChat(bob);
    lines = HistoryLines();
    EXPECT_EQ(lines.front(), "……更早的消息未显示");
    EXPECT_EQ(lines.size(), 1 + 2 * kShownMessagesPerChat);
    EXPECT_EQ(lines[2], "m6");
}

TEST_F(ChatWindowTest, MessagesWithoutATabWaitInOrder) {
    IMContact& bob = Contact("10000002", "Bob");
    IMContact& carol = Contact("10000003", "");
    chat_->OpenChat(bob);
    Receive(carol, BuildMessageBody("one", {}));
    Receive(carol, BuildMessageBody("two", {}));
    // Carol has no tab, so her messages wait. Bob's empty history still has the one block every
    // document has.
    EXPECT_EQ(HistoryLines().size(), 1u) << "bob's empty conversation";
    chat_->OpenChat(carol);
    const auto lines = HistoryLines();
    ASSERT_EQ(lines.size(), 4u);
    // Carol has neither a remark name nor a nickname, so her header starts with her IM number and
    // two spaces (10 bytes).
    EXPECT_EQ(lines[0].substr(0, 10), "10000003  ") << "no name: the IM number";
    EXPECT_EQ(lines[1], "one");
    EXPECT_EQ(lines[3], "two");

    // A click on bob's tab (the second) shows his conversation and clears his marks.
    const QRect tab = chat_->TabRect(1);
    QTest::mouseClick(chat_.get(), Qt::LeftButton, {}, tab.center() - QPoint(tab.width() / 4, 0));
    EXPECT_TRUE(chat_->IsCurrentContact("10000002"));
    // The hook fired only for the click. Opening carol by OpenChat did not add an entry.
    EXPECT_EQ(selected_, (std::vector<std::string>{"10000002"}));
    bob.name = "老鲍";  // a remark name comes before the nickname
    Receive(bob, BuildMessageBody("named", {}));
    // The remark name, 6 bytes in UTF-8 plus two spaces, now heads bob's messages.
    EXPECT_EQ(HistoryLines().at(HistoryLines().size() - 2).substr(0, 8), "老鲍  ");
    // Its close mark closes it.
    QTest::mouseClick(chat_.get(), Qt::LeftButton, {}, chat_->CloseMarkRect(1).center());
    // Closing bob's tab makes carol, the remaining tab, the current one.
    EXPECT_FALSE(chat_->Tabs().IsOpen("10000002"));
    EXPECT_TRUE(chat_->IsCurrentContact("10000003"));
}

TEST_F(ChatWindowTest, TheLastConversationClosedHidesTheWindow) {
    IMContact& bob = Contact("10000002", "Bob");
    IMContact& carol = Contact("10000003", "Carol");
    chat_->show();
    chat_->OpenChat(bob);
    chat_->OpenChat(carol);
    // Closing a tab that is not current keeps the window shown while another tab remains.
    chat_->CloseContact("10000002");  // a removed friend
    EXPECT_TRUE(chat_->isVisible()) << "carol's conversation is still open";
    chat_->CloseContact("99999999");
    EXPECT_TRUE(chat_->isVisible()) << "no such tab: nothing changes";
    // Closing the last tab hides the window and leaves no open contacts.
    chat_->CloseContact("10000003");
    EXPECT_FALSE(chat_->isVisible()) << "no empty frame stays";
    EXPECT_TRUE(chat_->Tabs().OpenContacts().empty());
}

// The chat window stands on its own beside the main window: a drag on its background moves it,
// while a press on a tab still selects the tab and the boxes keep their own mouse.
TEST_F(ChatWindowTest, ADragOnTheBackgroundMovesTheWindow) {
    IMContact& bob = Contact("10000002", "Bob");
    IMContact& carol = Contact("10000003", "Carol");
    chat_->OpenChat(bob);
    chat_->OpenChat(carol);
    chat_->move(200, 150);
    chat_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chat_.get()));
    struct Case {
        const char* what;
        QPoint at;
        bool moves;
    };
    // The background point comes from the window's dialog layout by MapDialogRect. The other two
    // points are on a tab and in the history box, which keep their own mouse handling.
    const Case cases[] = {
        {"background between the history and the face button",
         chat_->MapDialogRect(QRect(200, 185, 1, 1)).topLeft(), true},
        {"second tab", chat_->TabRect(1).center(), false},
        {"history box", chat_->History().geometry().center(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* target = chat_->childAt(c.at);
        // When childAt finds no child, the window itself gets the events.
        QWidget* receiver = target ? target : chat_.get();
        const QPoint local = receiver->mapFrom(chat_.get(), c.at);
        const QPoint start = chat_->pos();
        QTest::mousePress(receiver, Qt::LeftButton, {}, local);
        const QPoint to = local + QPoint(30, 20);
        // The move is built by hand so that it carries the held left button while the drag is
        // under way.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(receiver->mapToGlobal(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &move);
        QTest::mouseRelease(receiver, Qt::LeftButton, {}, to);
        // Only a press on the background moves the window, by the full (30, 20). Every case ends
        // with the window no longer moving.
        EXPECT_EQ(chat_->pos(), c.moves ? start + QPoint(30, 20) : start);
        EXPECT_FALSE(chat_->IsMovingWindow());
    }
    EXPECT_TRUE(chat_->IsCurrentContact("10000002")) << "the press on bob's tab selected it";
}

TEST_F(ChatWindowTest, PageButtonsWalkTheTabs) {
    for (const char* id : {"1", "2", "3", "4", "5"}) {
        chat_->OpenChat(Contact(id, std::string("U") + id));
        Receive(contacts_.back(), BuildMessageBody(std::string("from ") + id, {}));
    }
    // Dialog items 9 and 8 are the next-page and previous-page buttons.
    auto* next = dynamic_cast<QWidget*>(chat_->GetDlgItem(9));
    auto* prev = dynamic_cast<QWidget*>(chat_->GetDlgItem(8));
    ASSERT_TRUE(next && prev);
    QTest::mouseClick(next, Qt::LeftButton);
    // With five tabs open, "1", the first opened, is alone on page 2, and its history shows its
    // message.
    EXPECT_TRUE(chat_->IsCurrentContact("1")) << "the first opened is alone on page 2";
    EXPECT_EQ(HistoryLines().back(), "from 1");
    QTest::mouseClick(next, Qt::LeftButton);
    // A second Next on the last page stays on page 2.
    EXPECT_EQ(chat_->Tabs().Page(), 2) << "no page 3";
    QTest::mouseClick(prev, Qt::LeftButton);
    EXPECT_TRUE(chat_->IsCurrentContact("5"));
    EXPECT_EQ(HistoryLines().back(), "from 5");
}

TEST_F(ChatWindowTest, ScreenshotOfAChatWithFaces) {
    IMContact& bob = Contact("10000002", "Bob");
    bob.presence = 0;
    IMContact& carol = Contact("10000003", "Carol");
    carol.presence = 2;
    chat_->OpenChat(carol);
    chat_->OpenChat(bob);
    Receive(bob, BuildMessageBody("你好 今天怎么样？ ", {{2, "1", 0}, {9, "6", 0}}), "Bob");
    Type("很好 谢谢");
    chat_->Input().moveCursor(QTextCursor::End);
    chat_->Input().InsertFaceFile(std::string(QUILLO_BINARY_DIR) + "/app/faces/3.gif", 3);
    chat_->OnSend();
    Receive(bob, BuildMessageBody("晚上一起吃饭吧 ", {{7, "8", 0}}), "Bob");
    Type("好的");
    chat_->Input().InsertFaceFile(std::string(QUILLO_BINARY_DIR) + "/app/faces/2.gif", 2);
    testsupport::Shot(*chat_, "chat_window_faces");
    // Two faces came in the first received message, one in the own message and one in the last
    // received one. The face typed into the input is not yet in the history.
    EXPECT_EQ(HistoryFaces().size(), 4u);
    // Every face has its picture, also those whose movie ran before the history was rebuilt.
    QTextDocument* doc = chat_->History().document();
    int pictures = 0;
    // Every image fragment's name must resolve to an image already loaded in the document.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat()) {
                EXPECT_FALSE(
                    doc->resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name())).isNull());
                ++pictures;
            }
        }
    }
    EXPECT_EQ(pictures, 4);
}

TEST(EmoticonPicker, GridHoverAndClick) {
    CIMEmoticonDlg picker;
    std::vector<std::pair<std::string, int>> chosen;
    picker.SetCallback([&](const std::string& path, int n) { chosen.push_back({path, n}); });
    // The checks below need a face set that leaves the last row partly empty.
    const int faces = static_cast<int>(picker.FaceTable().size());
    ASSERT_GE(faces, 20) << "the painted face set";
    ASSERT_LT(faces, 120);
    ASSERT_NE(faces % 15, 0) << "the last row is part empty";
    // Only the rows the faces fill: the last row holds a face, none below it.
    const int rows = (faces + 14) / 15;
    EXPECT_EQ(picker.Grid().Rows(), rows);
    EXPECT_EQ(picker.Grid().Cells(), rows * 15);
    // The height follows PickerHeightFor: rows × 25 + 1.
    EXPECT_EQ(picker.height(), rows * 25 + 1);
    EXPECT_EQ(picker.width(), 376);
    EXPECT_EQ(FaceNumberFromPath(picker.FaceTable().at(0)), 1) << "numbered faces in number order";

    // (30, 30) lies in column 1, row 1: 1 × 15 + 1 = 16.
    picker.HoverAt(QPoint(30, 30));  // cell 16
    EXPECT_EQ(picker.HoveredIndex(), 16);
    // The hover frame in x, y, width, height form; it matches EmoticonGrid's Rect{25, 25, 51, 51}.
    EXPECT_EQ(picker.HoverFrame(), QRect(25, 25, 26, 26));
    // Beyond the last face in its row: the frame stays, the index moves, a click does nothing.
    const QPoint lastCell(370, picker.height() - 5);
    picker.ClickAt(lastCell);
    EXPECT_EQ(picker.HoveredIndex(), rows * 15 - 1);
    // On a cell without a face, the index moves but the frame stays where it was, and no callback
    // is made.
    EXPECT_EQ(picker.HoverFrame(), QRect(25, 25, 26, 26));
    EXPECT_TRUE(chosen.empty());
    picker.ClickAt(QPoint(30, 30));
    ASSERT_EQ(chosen.size(), 1u);
    // With this face set, which starts at face 1 and runs in number order, index 16 passes 17 to
    // the callback.
    EXPECT_EQ(chosen[0].second, 17);
    picker.show();
    picker.HoverAt(QPoint(80, 5));
    testsupport::Shot(picker, "chat_face_picker");
}

TEST_F(ChatWindowTest, PickerFaceGoesIntoTheInputBox) {
    IMContact& bob = Contact("10000002", "Bob");
    chat_->OpenChat(bob);
    Type("hi");
    chat_->OnEmoticon();
    ASSERT_TRUE(chat_->Picker());
    // (5, 5) is cell 0, face 1; it goes in after "hi" at position 2.
    chat_->Picker()->ClickAt(QPoint(5, 5));
    EXPECT_EQ(Scan(chat_->Input()), (std::vector<PicItem>{{2, "1", 0}}));
    // Choosing a face hides the picker.
    EXPECT_FALSE(chat_->Picker()->isVisible());
}

}  // namespace
