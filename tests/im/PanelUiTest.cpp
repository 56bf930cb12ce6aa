// The IM page offscreen with a fake session: a populated tree (groups, captions, portraits grey
// for the offline and in colour for the online, strangers last, an unread mark), tooltips as plain
// text, the friend dialogs' refusals, and screenshots of each.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <map>

#include "app/MessageBoxService.h"
#include "core/CoreMailbox.h"
#include "im/panel/CIMpanel.h"
#include "im/panel/FriendDialogs.h"
#include "tests/im/PanelFakes.h"

#include "tests/ui/RepaintWatch.h"
namespace {

// Grabs the widget's current rendering, saves it as name.png in the build tree's screenshots
// folder (created when absent) and returns the image, so a test can both keep a picture and
// measure its pixels; a failed save is not reported.
QImage Shot(QWidget& w, const std::string& name) {
    const QString dir = QString(QUILLO_BINARY_DIR) + "/screenshots";
    QDir().mkpath(dir);
    QImage image = w.grab().toImage();
    image.save(dir + "/" + QString::fromStdString(name) + ".png");
    return image;
}

// The IM view as the main window composes it: the questions and the tree to the page, the main
// window's parts recorded.
struct PageView : IMPanelHost {
    // Set by SetUp before the views are attached, because every forwarding override below
    // dereferences it.
    CIMpanel* page = nullptr;
    std::string info;
    bool online = false;
    std::vector<std::string> notices;
    // Pushes the online state into the page before recording it, so the tree paints portraits to
    // match; tests read `online` to see that the connection event reached this call.
    void SetMyInfo(const std::string& t, bool o, const std::string&) override {
        page->SetOnline(o);
        info = t;
        online = o;
    }
    void SetMyPortrait(const std::string&) override {}
    void SetPresenceButtonOnline() override {}
    void SwitchToImPage() override {}
    void BringToFront() override {}
    void NotifyNewMessage(const std::string&, const std::string& text) override { notices.push_back(text); }
    void AlertMessage() override {}
    // The questions and dialogs are passed on to the page, so its own dialogs and the recording
    // message box service are what the tests observe.
    void ShowSuggestions() override { page->ShowSuggestions(); }
    void Redraw() override { page->Redraw(); }
    void Inform(const std::string& text) override { page->Inform(text); }
    bool Ask(const std::string& text) override { return page->Ask(text); }
    void Announce(const std::string& text) override { page->Announce(text); }
    bool RunRequestDialog(const std::string& id, const std::string& text) override {
        return page->RunRequestDialog(id, text);
    }
    std::optional<AcceptValues> RunAcceptDialog(const std::string& id,
                                                const std::vector<std::string>& groups) override {
        return page->RunAcceptDialog(id, groups);
    }
    std::optional<AddContactValues> RunAddContactDialog(const std::string& id) override {
        return page->RunAddContactDialog(id);
    }
    std::optional<std::string> RunRemarkDialog(const std::string& current) override {
        return page->RunRemarkDialog(current);
    }
    // Returns false, so no info window is opened in these tests.
    bool ShowUserInfo(IMContact&, bool) override { return false; }
};

// How coloured a rectangle of the picture is: the largest channel spread of its pixels.
int MaxSaturation(const QImage& image, const QRect& rect) {
    // A grey pixel has equal channels and spreads 0; a pixel (200, 100, 50) spreads 150. QRect's
    // right and bottom are inclusive, so a 16×16 rectangle visits 256 pixels.
    int best = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            best = std::max(
                best, std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}));
        }
    }
    return best;
}

class PanelUi : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the panel exists, so any message box the panel raises is recorded in
        // `boxes` instead of shown.
        SetMessageBoxService(&boxes);
        session.server = "127.0.0.1";
        mailbox->BindOwnerThread();
        panel = std::make_unique<CIMpanel>(im);
        frame.page = panel.get();
        // The order is fixed: the panel must exist to hand out its timers, and `frame.page` must
        // be set before IMService can call the frame.
        im.AttachViews(&frame, &chat, &panel->Timers());
        panel->Create();
        im.Model().SetAccount("10000001", "pw");
    }
    // Views are detached before the members are destroyed: `panel` is declared last and so dies
    // first, and `im` must not keep pointers to its timers or to `frame`.
    void TearDown() override {
        im.AttachViews(nullptr, nullptr, nullptr);
        SetMessageBoxService(nullptr);
    }

    // Builds the state every tree test starts from: login, connect, four roster entries, two
    // online contacts, and one message from a JID outside the roster.
    void Populate() {
        im.StartLogin();
        auto connected = std::make_unique<IMEvent>();
        connected->kind = IMEV_CONNECTED;
        im.OnIMEvent(*connected);
        auto roster = std::make_unique<IMEvent>();
        roster->kind = IMEV_ROSTER;
        // The first two entries share a group and the last two have none; with the message below,
        // this yields the three captions the tree test expects.
        roster->roster = {{"20000001@127.0.0.1", "Ann", 8, {"同事"}},
                          {"20000002@127.0.0.1", "", 8, {"同事"}},
                          {"20000003@127.0.0.1", "", 8, {}},
                          {"20000004@127.0.0.1", "", 2, {}}};
        im.OnIMEvent(*roster);
        IMPanelModel& model = panel->Model();
        // Edited in the model after the roster arrives; the status text carries markup so the
        // tooltip test can check that it is shown literally.
        model.FindContact("20000002")->nickname = "Bob";
        model.FindContact("20000002")->statusText = "<b>busy</b>";
        model.FindContact("20000003")->portrait = "3250";
        // Only Ann and 20000003 get presence, so Bob stays offline and his portrait is drawn grey.
        for (const char* jid : {"20000001@127.0.0.1/pc", "20000003@127.0.0.1/pc"}) {
            auto presence = std::make_unique<IMEvent>();
            presence->kind = IMEV_ROSTER_PRESENCE;
            presence->peer = gloox::JID(jid);
            presence->presence = 0;
            im.OnIMEvent(*presence);
        }
        // 30000001 is in no roster group, so the tests expect it under the stranger group with an
        // unread mark.
        auto message = std::make_unique<IMEvent>();
        message->kind = IMEV_MESSAGE;
        message->messageType = 1;
        message->peer = gloox::JID("30000001@127.0.0.1/x");
        im.OnIMEvent(*message);
        // Every group is expanded so each contact row has a laid-out rect that tests can click and
        // measure.
        for (const auto& group : panel->Tree().Groups()) {
            group->expanded = true;
        }
    }

    // Declaration order matters: `mailbox` and `session` must be built before `im`, which takes
    // them in its initializer.
    RecordingMessageBoxService boxes;
    FakeSession session;
    FakeChat chat;
    PageView frame;
    std::shared_ptr<CoreMailbox> mailbox = std::make_shared<CoreMailbox>();
    IMService im{mailbox, session, std::string()};
    std::unique_ptr<CIMpanel> panel;
};

TEST_F(PanelUi, TreeShowsGroupsPresenceAndStrangersLast) {
    Populate();
    IMContGrpWnd& tree = panel->TreeWindow();
    // Taken before the presence change below, so Bob's portrait in it is still the offline one.
    const QImage image = Shot(*panel, "im_panel_tree");
    ASSERT_FALSE(image.isNull());

    std::vector<std::string> captions;
    for (const auto& group : panel->Tree().Groups()) {
        captions.push_back(group->Caption());
    }
    // The stranger group comes last, after the default group and the roster's own group.
    EXPECT_EQ(captions, (std::vector<std::string>{"社区好友 [1]", "同事 [2]", "陌生人 [1]"}));
    EXPECT_TRUE(frame.online);

    // Portraits: Ann (online) in colour, Bob (offline) grey.
    const QPoint origin = tree.mapTo(panel.get(), QPoint(0, 0));
    // The rect is in tree coordinates while the image is of the whole panel, so `origin` shifts
    // it; the portrait is taken as the 16×16 square 4 pixels inside the row's top-left corner.
    auto portraitOf = [&](const std::string& id) {
        const TreeRect r = panel->Tree().FindContactItem(id)->rect;
        return QRect(origin.x() + r.left + 4, origin.y() + r.top + 4, 16, 16);
    };
    // The gap between the thresholds separates a coloured portrait (spread above 40) from a grey
    // one (below 12) with room for antialiasing.
    EXPECT_GT(MaxSaturation(image, portraitOf("20000001")), 40);
    EXPECT_LT(MaxSaturation(image, portraitOf("20000002")), 12);
    EXPECT_TRUE(panel->Tree().FindContactItem("30000001")->unread);

    // A presence change turns Bob's portrait to colour.
    auto presence = std::make_unique<IMEvent>();
    presence->kind = IMEV_ROSTER_PRESENCE;
    presence->peer = gloox::JID("20000002@127.0.0.1/phone");
    im.OnIMEvent(*presence);
    EXPECT_GT(MaxSaturation(Shot(*panel, "im_panel_tree_online"), portraitOf("20000002")), 40);
}

TEST_F(PanelUi, TooltipsArePlainAndFollowTheSelectedRow) {
    Populate();
    IMContGrpWnd& tree = panel->TreeWindow();
    tree.update();
    Shot(*panel, "im_panel_hover");
    const TreeRect r = panel->Tree().FindContactItem("20000002")->rect;
    // 40 pixels in lands on the row's text, past the portrait.
    const QPoint text(r.left + 40, r.top + 10);
    EXPECT_EQ(tree.ToolTipAt(text), "") << "only the selected row has a tooltip";
    // Selecting the row is what makes the tooltips below appear.
    panel->Tree().Press(text.x(), text.y(), false);
    // The markup in Bob's status comes back as literal text, not rendered.
    EXPECT_EQ(tree.ToolTipAt(text), "个性签名:<b>busy</b>");
    // Over the portrait the tooltip changes to the id, nickname and presence lines instead of the
    // status text.
    EXPECT_EQ(tree.ToolTipAt(QPoint(r.left + 5, r.top + 10)), "IM：20000002 ( Bob )\n状态：离线");
}

TEST_F(PanelUi, DoubleClickOpensTheChatAndClearsTheMark) {
    Populate();
    IMContGrpWnd& tree = panel->TreeWindow();
    // Shown and given an event pass so the tree has real geometry before a synthetic double-click
    // is delivered.
    panel->show();
    QApplication::processEvents();
    const TreeRect r = panel->Tree().FindContactItem("30000001")->rect;
    QTest::mouseDClick(&tree, Qt::LeftButton, {}, QPoint(r.left + 40, r.top + 10));
    EXPECT_EQ(chat.opened, (std::vector<std::string>{"30000001"}));
    // Both the row's mark and its group's mark are cleared.
    EXPECT_FALSE(panel->Tree().FindContactItem("30000001")->unread);
    EXPECT_FALSE(panel->Tree().FindGroup(kStrangerGroup)->unread);
}

// The tree repaints by itself only while an unread mark blinks and can be seen; without marks,
// or hidden, it keeps no timer and paints nothing.
TEST_F(PanelUi, TheTreeRepaintsOnlyWhileAMarkBlinksInSight) {
    // Blinking is checked on screen, so the window must really be exposed before the paints are
    // counted.
    Populate();
    IMContGrpWnd& tree = panel->TreeWindow();
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    RepaintWatch watch(tree);
    // At least two paints within 700 ms show that a timer drives the blink.
    EXPECT_GE(watch.PaintsDuring(700), 2);  // the stranger's mark blinks
    EXPECT_TRUE(tree.HasTimer(IMContGrpWnd::kRepaintTimer));

    const TreeRect r = panel->Tree().FindContactItem("30000001")->rect;
    // Row rects are in content coordinates; subtracting the scroll position gives the point in the
    // widget.
    QTest::mouseDClick(&tree, Qt::LeftButton, {}, QPoint(r.left + 40, r.top + 10 - tree.ScrollPosition()));
    ASSERT_FALSE(panel->Tree().FindContactItem("30000001")->unread);
    // The blink timer stops only on its next turn, once it finds no mark left, so the test waits
    // before checking.
    QTest::qWait(300);  // the last blink found nothing to blink
    EXPECT_FALSE(tree.HasTimer(IMContGrpWnd::kRepaintTimer));
    EXPECT_EQ(watch.PaintsDuring(500), 0);

    auto message = std::make_unique<IMEvent>();
    message->kind = IMEV_MESSAGE;
    message->messageType = 1;
    message->peer = gloox::JID("20000001@127.0.0.1/x");
    // A fresh message from Ann brings the mark and the timer back; hiding the panel must then stop
    // the timer while the mark itself stays.
    im.OnIMEvent(*message);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.HasTimer(IMContGrpWnd::kRepaintTimer); }, 5000));
    panel->hide();
    QTest::qWait(300);
    EXPECT_FALSE(tree.HasTimer(IMContGrpWnd::kRepaintTimer));
    EXPECT_TRUE(panel->Tree().FindContactItem("20000001")->unread);
}

// The friends group's caption blinks while a message of it is unread. Out of sight (the window
// minimised) the blink stops, and every relogin meanwhile redraws the tree: the frame left on
// the screen shows the caption, and back in sight the caption blinks again.
TEST_F(PanelUi, TheGroupCaptionSurvivesReloginsOutOfSight) {
    Populate();
    IMContGrpWnd& tree = panel->TreeWindow();
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    auto message = std::make_unique<IMEvent>();
    message->kind = IMEV_MESSAGE;
    message->messageType = 1;
    message->peer = gloox::JID("20000003@127.0.0.1/x");
    im.OnIMEvent(*message);
    const IMContactGroup* friends = panel->Tree().FindGroup(kDefaultGroup);
    // The unread state does not change the caption's count text.
    ASSERT_EQ(friends->Caption(), "社区好友 [1]");
    ASSERT_TRUE(friends->unread);

    // How many dark (text) pixels the caption has in the frame on the screen, as the user sees it
    // (not painted anew for the look).
    auto captionInk = [&] {
        // Lets pending paints land before the grab.
        QApplication::processEvents();
        const QImage frame = panel->screen()->grabWindow(panel->winId()).toImage();
        const QPoint at = tree.mapTo(panel.get(), QPoint(28, friends->rect.top - tree.ScrollPosition()));
        int ink = 0;
        for (int y = at.y(); y < at.y() + 22; ++y) {
            for (int x = at.x(); x < at.x() + 120; ++x) {
                ink += qGray(frame.pixel(x, y)) < 100 ? 1 : 0;
            }
        }
        return ink;
    };
    // Blinking: the caption is seen drawn and seen blank.
    auto blinks = [&] {
        bool drawn = false, blank = false;
        return QTest::qWaitFor(
            [&] {
                const int ink = captionInk();
                drawn = drawn || ink > 20;
                blank = blank || ink == 0;
                return drawn && blank;
            },
            10000);
    };
    ASSERT_TRUE(blinks());

    struct Case {
        const char* what;
        bool minimised;
        int relogins;
    };
    // The cases share the window's state and run in order, the in-sight ones first while the
    // window is still normal.
    const Case cases[] = {
        {"in sight, one relogin", false, 1},    {"in sight, two relogins", false, 2},
        {"minimised, one relogin", true, 1},    {"minimised, two relogins", true, 2},
        {"minimised, three relogins", true, 3}, {"minimised, no relogin", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.minimised) {
            // Minimising alone does not stop the timer; the wait covers the blink's next turn,
            // which finds the tree out of sight.
            panel->showMinimized();
            // The blink's next turn finds the tree out of sight.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !tree.HasTimer(IMContGrpWnd::kRepaintTimer); }, 10000));
        }
        // Each relogin drops the connection, reconnects and brings 20000003 back online, with
        // short waits so queued work can run between events.
        for (int i = 0; i < c.relogins; ++i) {
            auto dropped = std::make_unique<IMEvent>();
            dropped->kind = IMEV_DISCONNECTED;
            im.OnIMEvent(*dropped);
            QTest::qWait(50);
            auto connected = std::make_unique<IMEvent>();
            connected->kind = IMEV_CONNECTED;
            im.OnIMEvent(*connected);
            auto presence = std::make_unique<IMEvent>();
            presence->kind = IMEV_ROSTER_PRESENCE;
            presence->peer = gloox::JID("20000003@127.0.0.1/pc");
            im.OnIMEvent(*presence);
            QTest::qWait(50);
        }
        if (c.minimised) {
            // While minimised, the frame left on screen must show the caption's text (over 20 dark
            // pixels) rather than a blank phase.
            EXPECT_TRUE(QTest::qWaitFor([&] { return captionInk() > 20; }, 3000))
                << "the frame kept out of sight hides the caption";
            panel->showNormal();
        }
        EXPECT_TRUE(blinks()) << "back in sight the caption does not blink";
        // After any number of relogins the caption still counts one member.
        EXPECT_EQ(friends->Caption(), "社区好友 [1]");
    }
    Shot(*panel, "im_panel_group_caption_after_relogins");
}

// The contact menu as shown: which items are greyed for a friend and for a stranger.
TEST_F(PanelUi, ContactMenuGreysRemarkForStrangersAndAddForFriends) {
    Populate();
    panel->show();
    struct Case {
        const char* id;
        bool remarkEnabled, addEnabled;
    };
    // A friend may be given a remark but not added; a stranger the other way round.
    const Case cases[] = {{"20000001", true, false}, {"30000001", false, true}};
    for (const Case& c : cases) {
        std::map<std::string, bool> enabled;
        std::vector<std::string> items;  // in menu order, "-" for a separator
        // The checks below rely on ShowContactMenu returning only once this timer has read the
        // popup's items and closed it.
        QTimer::singleShot(50, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions()) {
                    items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
                    if (!action->isSeparator()) {
                        enabled[action->text().toStdString()] = action->isEnabled();
                    }
                }
                Shot(*menu, std::string("im_contact_menu_") + c.id);
                menu->close();
            }
        });
        panel->ShowContactMenu(c.id, panel->mapToGlobal(QPoint(100, 100)));
        // The order and the separator of the menu resource "IM_MENU".
        EXPECT_EQ(items, (std::vector<std::string>{"发送即时消息", "查看资料", "修改备注名", "-", "加为好友",
                                                   "删除好友"}))
            << c.id;
        // Five entries besides the separator, each with its own text, so the map holds one flag
        // per item.
        ASSERT_EQ(enabled.size(), 5u) << c.id;
        EXPECT_TRUE(enabled["发送即时消息"]);
        EXPECT_EQ(enabled["修改备注名"], c.remarkEnabled) << c.id;
        EXPECT_EQ(enabled["加为好友"], c.addEnabled) << c.id;
    }
}

TEST_F(PanelUi, HiddenCommandBoxAddsTestContactsOnEnter) {
    Populate();
    QLineEdit& box = panel->CommandBox();
    // The command box exists but is never shown.
    EXPECT_FALSE(box.isVisible());
    box.setText("cmd-list");
    emit box.returnPressed();
    // Text that is not a command is left in the box.
    EXPECT_EQ(box.text().toStdString(), "cmd-list") << "not a command: left to the dialog";
    box.setText("cmd-addroster");
    emit box.returnPressed();
    // A recognised command clears the box and adds the test contacts to the model and the tree.
    EXPECT_TRUE(box.text().isEmpty());
    EXPECT_TRUE(panel->Model().FindContact("0"));
    EXPECT_TRUE(panel->Tree().FindContactItem("1"));
}

TEST_F(PanelUi, AddContactDialogRefusesAndKeepsTheText) {
    struct Case {
        const char* number;
        const char* text;
        const char* message;  // empty: accepted
    };
    // An empty message marks the case that must be accepted. "1234567@" has eight characters yet
    // gets the same refusal as seven digits; the request text is refused at 21 CJK characters and
    // accepted at 20.
    const Case cases[] = {
        {"", "", "请输入用户名"},
        {"1234567", "", "用户名为8位数字"},
        {"1234567@", "", "用户名为8位数字"},
        {"12345678", "一二三四五六七八九十一二三四五六七八九十一", "请求消息20字以内"},
        {"12345678", "一二三四五六七八九十一二三四五六七八九十", ""},
    };
    for (const Case& c : cases) {
        CIMAddContact dialog;
        dialog.Create();
        dialog.number_.setText(QString::fromUtf8(c.number));
        dialog.text_.setPlainText(QString::fromUtf8(c.text));
        // The count before the call, so only requests raised by this OnOK are measured.
        const std::size_t before = boxes.Requests().size();
        dialog.OnOK();
        if (*c.message) {
            ASSERT_EQ(boxes.Requests().size(), before + 1) << c.number;
            EXPECT_EQ(boxes.Requests().back().text, c.message);
            EXPECT_EQ(boxes.Requests().back().caption, "IM提示");
            // A refusal keeps what the user typed and leaves `imNumber` unset.
            EXPECT_EQ(dialog.number_.text().toStdString(), c.number) << "the entry stays";
            EXPECT_TRUE(dialog.imNumber.empty());
        } else {
            EXPECT_EQ(boxes.Requests().size(), before);
            EXPECT_EQ(dialog.imNumber, c.number);
            Shot(dialog, "im_add_contact");
        }
    }
}

TEST_F(PanelUi, RequestAndAcceptDialogsShowPlainTextAndNoStrangerGroup) {
    CIMRequestDlg request("20000009", "<b>please</b>");
    request.Create();
    // The markup is shown as literal text, and the requester label is switched to plain-text
    // format.
    EXPECT_EQ(request.text_.toPlainText().toStdString(), "<b>please</b>");
    EXPECT_EQ(request.requester_->textFormat(), Qt::PlainText);
    Shot(request, "im_request");
    CIMRequestDlg empty("20000009", "");
    // An empty request text is replaced by a fixed placeholder line.
    EXPECT_EQ(empty.text_.toPlainText().toStdString(), "无附带信息");

    CIMDealRequestDlg accept("20000009", {kDefaultGroup, kStrangerGroup, "同事"}, nullptr);
    accept.Create();
    // Of the three groups offered, the stranger group is dropped and the other two keep their
    // order.
    ASSERT_EQ(accept.groups_.count(), 2);
    EXPECT_EQ(accept.groups_.itemText(0).toStdString(), kDefaultGroup);
    EXPECT_EQ(accept.groups_.itemText(1).toStdString(), "同事");
    Shot(accept, "im_accept");

    CIMModifyMarkNameDlg remark("old");
    remark.Create();
    // Eleven characters are one too many for a remark, so OnOK refuses it and leaves `remarkName`
    // empty.
    remark.name_.setText(QString::fromUtf8("一二三四五六七八九十一"));
    remark.OnOK();
    EXPECT_EQ(boxes.Requests().back().text, "备注名10字以内");
    EXPECT_TRUE(remark.remarkName.empty());
}

TEST_F(PanelUi, SuggestionsShownAfterConnectAndChatMakesAStranger) {
    // The two candidates share one id; only one row must result.
    panel->SetFriendCandidates({[] {
                                    IMContact c;
                                    c.id = "20000009";
                                    c.nickname = "Eve";
                                    c.telephone = "13900000009";
                                    return c;
                                }(),
                                [] {
                                    IMContact c;
                                    c.id = "20000009";
                                    return c;
                                }()});
    Populate();
    CIMFriendMayBeKnowDlg& dialog = panel->Suggestions();
    EXPECT_FALSE(dialog.isVisible());
    // The timer is fired directly instead of waiting for it to elapse.
    panel->Model().OnTimer(imtimer::kShowSuggestions);
    ASSERT_TRUE(dialog.isVisible());
    ASSERT_EQ(dialog.List().Rows().size(), 1u);
    QApplication::processEvents();
    Shot(dialog, "im_people_you_may_know");

    CIMContactListWnd& list = dialog.ListWindow();
    // The row's buttons are positioned from the list's right edge, so their points are taken from
    // its width.
    const int right = list.width() - 10;
    EXPECT_EQ(list.ToolTipAt(QPoint(right - 80, 15)), "加为好友");
    EXPECT_EQ(list.ToolTipAt(QPoint(right - 140, 15)), "临时通话");
    // Clicking the button at right − 140 makes Eve a contact in the stranger group and opens a
    // chat with her.
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(right - 140, 15));
    const IMContact* eve = panel->Model().FindContact("20000009");
    ASSERT_TRUE(eve);
    EXPECT_EQ(eve->group, kStrangerGroup);
    EXPECT_EQ(chat.opened.back(), "20000009");
}

}  // namespace
