// The phone book page offscreen with synthesized mouse input: header toggles, hot-spots that act
// only on a selected row, the drag arm and the drop, the menu's enabling, delete and mail with
// their questions, the contact dialog's checks, and screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "app/MessageBoxService.h"
#include "core/phonebook/ContactRequests.h"
#include "phonebook/ContactPanel.h"
#include "phonebook/model/ContactFiles.h"
#include "tests/support/PeerProcess.h"
#include "tests/ui/RepaintWatch.h"
#include "ui/FileDialogService.h"
#include "ui/SharedResources.h"

namespace {

// Records each batch the panel would send to the back end. Tests index it as [request][group
// record].cons[contact].
struct RecordedRequests : ContactRequests {
    void AddContacts(const std::vector<ContactGroupRecord>& g) override { added.push_back(g); }
    void ModifyContacts(const std::vector<ContactGroupRecord>& g) override { modified.push_back(g); }
    void DeleteContacts(const std::vector<ContactGroupRecord>& g) override { deleted.push_back(g); }
    std::vector<std::vector<ContactGroupRecord>> added, modified, deleted;
};

// The email defaults to empty. A contact without an address is what makes the mail hot-spot ask
// before it opens the dialog.
ContactRecord Contact(int id, const std::string& name, const std::string& phone,
                      const std::string& email = "") {
    ContactRecord r;
    r.id = id;
    r.name = name;
    r.phone = phone;
    r.email = email;
    return r;
}

// Saves a grab of the widget as PNG under the build directory's screenshots folder, creating the
// folder first. The save result is not checked, so a screenshot never fails a test.
void Shot(QWidget& w, const std::string& name) {
    const QString dir = QString(QUILLO_BINARY_DIR) + "/screenshots";
    QDir().mkpath(dir);
    w.grab().save(dir + "/" + QString::fromStdString(name) + ".png");
}

class ContactPanelUi : public ::testing::Test {
protected:
    // The recording box service is installed before the panel exists, so every box the panel shows
    // is recorded. The actions record numbers and URLs instead of dialling or opening anything.
    // The merged book gives group 2 two rows (one with an address, one without), group 1 one row,
    // and group 3 one row whose address carries a query part.
    void SetUp() override {
        SetMessageBoxService(&boxes);
        ContactActions actions;
        actions.call = [this](const std::string& phone) { calls.push_back(phone); };
        actions.sendSms = [this](const std::string& phone) { sms.push_back(phone); };
        actions.openUrl = [this](const std::string& url) { urls.push_back(url); };
        panel = std::make_unique<ContactPanel>(requests, actions);
        panel->Create();
        panel->show();
        panel->GroupWindow().MergeContactGroups(
            {{2,
              "",
              {Contact(1, "张三", "13800000001", "zhang@example.com"), Contact(2, "李四", "13800000002")}},
             {1, "", {Contact(3, "妈妈", "13800000003")}},
             {3, "", {Contact(4, "王经理", "13800000004", "wang@x.cn?cc=evil@y")}}});
        Paint();
    }
    void TearDown() override {
        // The panel goes first, then the global service pointer is cleared, so no later test
        // reaches this fixture's recorder.
        panel.reset();
        SetMessageBoxService(nullptr);
    }
    CContGrpWnd& Groups() { return panel->GroupWindow(); }
    // Renders the groups window offscreen. Tests call it after a change and before reading
    // positions or hot-spots.
    void Paint() { Groups().grab(); }
    ContactGroupItem* Group(int id) { return panel->Model().FindGroupById(id); }
    // A point in the middle of a group's header or of one of its rows (client coordinates).
    QPoint Header(int id) { return {60, Group(id)->top + 13 - Groups().ScrollPosition()}; }
    // Row rectangles are stored in content coordinates. Adding 11 centres the point in a 22-high
    // row, and subtracting the scroll position turns it into a client point.
    QPoint Row(int id, int index) { return {60, Group(id)->RowTop(index) + 11 - Groups().ScrollPosition()}; }
    // Hot-spot rectangles are also in content coordinates, so only y is shifted by the scroll. The
    // point is the rectangle's centre.
    QPoint HotSpot(const ContactItem& row, int index) {
        const ContentRect& r = row.hotSpots[index];
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2 - Groups().ScrollPosition()};
    }
    void Click(const QPoint& p) {
        QTest::mouseClick(&Groups(), Qt::LeftButton, {}, p);
        Paint();
    }
    // The move event is built by hand so it can carry the held buttons, which a drag needs.
    void Move(const QPoint& p, Qt::MouseButtons buttons) {
        QMouseEvent move(QEvent::MouseMove, p, Groups().mapToGlobal(p), Qt::NoButton, buttons, {});
        QApplication::sendEvent(&Groups(), &move);
    }
    // No bounds check: the index must be below the group's row count.
    ContactItem& RowItem(int id, int index) { return *std::next(Group(id)->contacts.begin(), index)->get(); }

    // Each question is answered IDYES unless a test installs another service.
    RecordingMessageBoxService boxes{{}, IDYES};
    RecordedRequests requests;
    std::vector<std::string> calls, sms, urls;
    std::unique_ptr<ContactPanel> panel;
};

TEST_F(ContactPanelUi, HeaderClicksToggleAndScreenshotWithAHoveredRow) {
    EXPECT_FALSE(Group(2)->expanded);
    Click(Header(2));
    EXPECT_TRUE(Group(2)->expanded);
    // Opening group 1 leaves group 2 open. Only a click on group 2's own header folds it.
    Click(Header(1));
    Click(Header(2));
    EXPECT_FALSE(Group(2)->expanded);
    Click(Header(2));
    Click(Row(2, 0));
    // The hover lands on a row of group 1 while the selection stays on group 2's row, so both
    // marks show in the screenshot.
    Move(Row(1, 0), Qt::NoButton);
    Paint();
    EXPECT_TRUE(RowItem(1, 0).hovered);
    EXPECT_TRUE(RowItem(2, 0).selected);
    Shot(*panel, "phonebook_groups_open_row_hovered");
    Move(Row(2, 1), Qt::NoButton);
    EXPECT_FALSE(RowItem(1, 0).hovered);
}

// While a change waits for the back end the page says so beside the new-contact button, and the
// words go once nothing waits.
TEST_F(ContactPanelUi, AWaitingChangeIsToldBesideTheNewContactButton) {
    // The callback is checked first, because calling an empty std::function throws.
    ASSERT_TRUE(Groups().onChangesWaiting);
    Groups().onChangesWaiting(true);
    Paint();
    EXPECT_EQ(panel->WaitingText(), ContactPanel::kWaitingText);
    Shot(*panel, "phonebook_change_waiting");
    Groups().onChangesWaiting(false);
    EXPECT_EQ(panel->WaitingText(), "");
}

TEST_F(ContactPanelUi, RestingOnARowSelectsItAndLeavingClearsTheHover) {
    Click(Header(2));
    Click(Header(1));
    Click(Row(2, 0));
    Move(Row(1, 0), Qt::NoButton);
    // Resting on a row selects it after a delay, so the test polls for up to 30 s rather than
    // expecting an immediate selection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowItem(1, 0).selected; }, 30000));
    // Selecting a row also makes its group the model's current one.
    EXPECT_EQ(panel->Model().current, Group(1));
    EXPECT_FALSE(RowItem(2, 0).selected);  // the other group's selection is cleared
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&Groups(), &leave);
    EXPECT_FALSE(RowItem(1, 0).hovered);
    EXPECT_EQ(panel->Model().hovered, nullptr);
}

// The enabled state of each command of the context menu the panel pops up.
std::map<int, bool> MenuShown(ContactPanel& panel) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), panel.mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(&panel, &event);
    std::map<int, bool> enabled;
    QMenu* menu = panel.findChild<QMenu*>();
    if (!menu) {
        return enabled;
    }
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            enabled[action->data().toInt()] = action->isEnabled();
        }
    }
    delete menu;
    return enabled;
}

TEST_F(ContactPanelUi, ContextMenuGreysWhatCannotRun) {
    using Items = std::map<int, bool>;
    // With no selection every command is greyed. Opening a header makes that group current and
    // enables one command. A selected row enables all five.
    EXPECT_EQ(MenuShown(*panel),
              (Items{{32794, false}, {32785, false}, {32795, false}, {32797, false}, {32798, false}}));
    Click(Header(2));
    EXPECT_EQ(MenuShown(*panel),
              (Items{{32794, false}, {32785, false}, {32795, true}, {32797, false}, {32798, false}}));
    Click(Row(2, 0));
    EXPECT_EQ(MenuShown(*panel),
              (Items{{32794, true}, {32785, true}, {32795, true}, {32797, true}, {32798, true}}));
}

// A right press picks what is under the pointer before the menu opens: a row not yet selected
// (in the current group or another) gets the row commands, which act on that row; a header or the
// space below the groups leaves no row to act on.
TEST_F(ContactPanelUi, ARightClickActsOnTheRowUnderThePointer) {
    using Items = std::map<int, bool>;
    const Items rowItems{{32794, true}, {32785, true}, {32795, true}, {32797, true}, {32798, true}};
    const Items groupItems{{32794, false}, {32785, false}, {32795, true}, {32797, false}, {32798, false}};
    Click(Header(2));
    Click(Header(1));
    // A right press followed by the menu read, as a user would do it.
    const auto rightClick = [&](const QPoint& p) {
        QTest::mouseClick(&Groups(), Qt::RightButton, {}, p);
        Paint();
        return MenuShown(*panel);
    };
    const struct {
        const char* name;
        QPoint where;
        const Items* menu;
        const char* callsNumber;  // "" : no row to act on
    } cases[] = {
        {"a row of a group with no selection", Row(2, 1), &rowItems, "13800000002"},
        {"another row of the same group", Row(2, 0), &rowItems, "13800000001"},
        {"a row of another group", Row(1, 0), &rowItems, "13800000003"},
        {"a header", Header(3), &groupItems, ""},
        {"a row again", Row(2, 1), &rowItems, "13800000002"},
        {"below the groups", QPoint(60, Groups().height() - 5), &groupItems, ""},
    };
    for (const auto& c : cases) {
        // After each menu the call command runs, to show which row, if any, the commands act on.
        // calls is cleared first so each case sees only its own call.
        calls.clear();
        EXPECT_EQ(rightClick(c.where), *c.menu) << c.name;
        panel->RunCommand(ContactPanel::kCallCommand);
        EXPECT_EQ(calls, std::string(c.callsNumber).empty() ? std::vector<std::string>{}
                                                            : std::vector<std::string>{c.callsNumber})
            << c.name;
    }
    // A right click on a header selects but, unlike a left click, does not fold the group.
    EXPECT_TRUE(Group(2)->expanded && Group(1)->expanded) << "a right click folds nothing";
    EXPECT_TRUE(requests.modified.empty());
}

TEST_F(ContactPanelUi, LongGroupsScrollAndClicksHitTheScrolledRow) {
    std::vector<ContactRecord> many;
    for (int i = 0; i < 30; ++i) {
        // The numbers exceed 32 bits, hence the long long literal.
        many.push_back(Contact(100 + i, "第" + std::to_string(i) + "位", std::to_string(13000000000LL + i)));
    }
    Groups().MergeContactGroups({{6, "", many}});
    Click(Header(6));
    Paint();
    QScrollBar* bar = Groups().findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(Groups().ScrollPosition(), 0);
    // Thirty wheel notches of -120 each are expected to leave the view scrolled to 300.
    for (int i = 0; i < 30; ++i) {
        QWheelEvent wheel(QPointF(50, 50), Groups().mapToGlobal(QPointF(50, 50)), {}, {0, -120}, Qt::NoButton,
                          {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&Groups(), &wheel);
    }
    EXPECT_EQ(Groups().ScrollPosition(), 300);
    Paint();
    // Row subtracts the scroll position, so this click lands on row 12 as it is now drawn.
    Click(Row(6, 12));
    EXPECT_EQ(panel->Model().SelectedContact()->record.name, "第12位");
    Shot(*panel, "phonebook_scrolled");
}

TEST_F(ContactPanelUi, HotSpotsActOnlyOnTheSelectedRow) {
    Click(Header(2));
    ContactItem& zhang = RowItem(2, 0);
    // A click where the call hot-spot will be: only selects the row.
    const QPoint callSpot(Groups().width() - 80, Row(2, 0).y());
    Click(callSpot);
    EXPECT_TRUE(zhang.selected);
    EXPECT_TRUE(calls.empty());
    Move(HotSpot(zhang, 0), Qt::NoButton);
    // Resting on a hot-spot sets a tooltip naming the contact.
    EXPECT_EQ(Groups().ToolTipText(), "点击和:张三 通话");
    Click(HotSpot(zhang, 0));
    EXPECT_EQ(calls, std::vector<std::string>{"13800000001"});
    // Hot-spot 0 calls, 1 sends an SMS and 2 opens a mailto URL. Each uses the selected row's data
    // and keeps the row selected.
    Click(HotSpot(zhang, 1));
    EXPECT_EQ(sms, std::vector<std::string>{"13800000001"});
    Click(HotSpot(zhang, 2));
    EXPECT_EQ(urls, std::vector<std::string>{"mailto:zhang@example.com"});
    EXPECT_TRUE(zhang.selected);
    Shot(*panel, "phonebook_hot_spots");
}

TEST_F(ContactPanelUi, MailHotSpotAsksWithoutAddressAndRefusesParameters) {
    Click(Header(2));
    Click(Row(2, 1));  // 李四: no address
    int dialogs = 0;
    // The dialog opens in modify mode with the row's name. Setting an address and pressing OK
    // makes the panel send a modify request.
    panel->runContactDialog = [&](NewContactDlg& dialog) {
        ++dialogs;
        EXPECT_EQ(dialog.mode, NewContactDlg::kModify);
        dialog.Create();
        EXPECT_EQ(dialog.NameBox().text().toStdString(), "李四");
        dialog.EmailBox().setText("li@example.com");
        dialog.OnOK();
        return INT_PTR(IDOK);
    };
    // The row has no address, so the panel first asks (the recorder answers yes), then runs the
    // dialog and opens no URL.
    Click(HotSpot(RowItem(2, 1), 2));
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].text, "该联系人尚无邮箱地址，是否添加邮箱地址？");
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(requests.modified.size(), 1u);
    EXPECT_EQ(requests.modified[0][0].grpid, 2);
    EXPECT_EQ(requests.modified[0][0].cons[0].email, "li@example.com");
    EXPECT_TRUE(urls.empty());

    Click(Header(3));
    Click(Row(3, 0));
    // This address carries a query part, so no URL is opened.
    Click(HotSpot(RowItem(3, 0), 2));  // an address with parameters is never opened
    EXPECT_TRUE(urls.empty());
}

TEST_F(ContactPanelUi, DragArmsAfterHoldingAndDropsOnAnotherGroupOnly) {
    Click(Header(2));
    Click(Header(1));
    // Released before the arm: nothing.
    QTest::mousePress(&Groups(), Qt::LeftButton, {}, Row(2, 0));
    EXPECT_EQ(Groups().DragState(), 1);
    QTest::mouseRelease(&Groups(), Qt::LeftButton, {}, Row(2, 0));
    EXPECT_EQ(Groups().DragState(), 0);

    // Dropped on its own group: nothing sent.
    QTest::mousePress(&Groups(), Qt::LeftButton, {}, Row(2, 0));
    // Arming is timed, so the test polls for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Groups().DragArmed(); }, 30000));
    // Once armed, a move of a few pixels with the button held starts the drag (state 2) and sets
    // an override cursor.
    Move(Row(2, 0) + QPoint(0, 3), Qt::LeftButton);
    EXPECT_EQ(Groups().DragState(), 2);
    EXPECT_TRUE(Group(1)->expanded);  // the groups stay as the user aimed at them
    EXPECT_EQ(Groups().DragCursor(), CContGrpWnd::kCursorOverGroup);
    // Both the space below the groups and points outside the window count as "elsewhere".
    Move(QPoint(60, Groups().height() - 5), Qt::LeftButton);  // below every group
    EXPECT_EQ(Groups().DragCursor(), CContGrpWnd::kCursorElsewhere);
    Move(QPoint(Groups().width() + 40, Header(2).y()), Qt::LeftButton);  // beside the window
    EXPECT_EQ(Groups().DragCursor(), CContGrpWnd::kCursorElsewhere);
    Move(Header(2), Qt::LeftButton);
    EXPECT_EQ(Groups().DragCursor(), CContGrpWnd::kCursorOverGroup);
    EXPECT_EQ(QApplication::overrideCursor() != nullptr, true);
    Paint();
    QTest::mouseRelease(&Groups(), Qt::LeftButton, {}, Header(2));
    // The release ends the drag, resets the cursor kind and removes the override cursor. Dropping
    // on the row's own group sends nothing and keeps the row.
    EXPECT_EQ(Groups().DragCursor(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(requests.modified.empty());
    EXPECT_EQ(Group(2)->contacts.size(), 2u);

    // Dropped below every group: nothing sent either.
    QTest::mousePress(&Groups(), Qt::LeftButton, {}, Row(2, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Groups().DragArmed(); }, 30000));
    Move(Row(2, 0) + QPoint(0, 3), Qt::LeftButton);
    Paint();
    // A drop below every group sends nothing either.
    QTest::mouseRelease(&Groups(), Qt::LeftButton, {}, QPoint(60, Groups().height() - 5));
    EXPECT_TRUE(requests.modified.empty());
    EXPECT_EQ(Group(2)->contacts.size(), 2u);
    EXPECT_EQ(Groups().DragState(), 0);
    Click(Header(2));  // open again for the next drag

    // Dropped on 同学 (4): one move request, the row moved at once.
    Click(Header(1));  // 家人 expanded, 好友 still open from the drop
    Paint();
    QTest::mousePress(&Groups(), Qt::LeftButton, {}, Row(2, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Groups().DragArmed(); }, 30000));
    Move(Row(2, 1) + QPoint(0, 5), Qt::LeftButton);
    Paint();
    // A drop on another group's header sends one modify request with that group's id and the
    // contact, moves the row at once, and leaves the target open.
    QTest::mouseRelease(&Groups(), Qt::LeftButton, {}, Header(4));
    ASSERT_EQ(requests.modified.size(), 1u);
    ASSERT_EQ(requests.modified[0].size(), 1u);
    EXPECT_EQ(requests.modified[0][0].grpid, 4);
    EXPECT_EQ(requests.modified[0][0].cons[0].id, 2);
    EXPECT_EQ(Group(2)->contacts.size(), 1u);
    EXPECT_EQ(Group(4)->contacts.size(), 1u);
    EXPECT_TRUE(Group(4)->expanded);
    EXPECT_EQ(Groups().DragState(), 0);
    Paint();
    Shot(*panel, "phonebook_after_drop");
}

// The phone book is loaded again from the back end (after a change that failed) while the user
// has the contact dialog or the delete question open, or drags a row: the rows are new ones, and
// what the user then does lands on the contact's row of that moment.
TEST_F(ContactPanelUi, ALoadAgainWhileTheDialogOrTheQuestionIsOpenOrARowIsDragged) {
    // The back end's book: 张三 renamed there, 李四 gone, 王五 new.
    const std::vector<ContactGroupRecord> reloaded = {
        {2, "", {Contact(1, "张三丰", "13800000001"), Contact(5, "王五", "13800000005")}},
        {1, "", {Contact(3, "妈妈", "13800000003")}}};
    Click(Header(2));
    Click(Row(2, 0));  // 张三
    // The load arrives while the dialog is open. On OK, the request still carries contact id 1 in
    // group 2 with the name typed in the dialog, and the reloaded row for id 1 shows that name.
    panel->runContactDialog = [&](NewContactDlg& dialog) {
        dialog.Create();
        Groups().ReplaceContactGroups(reloaded);  // arrives while the dialog is open
        dialog.NameBox().setText("张三二");
        dialog.OnOK();
        return INT_PTR(IDOK);
    };
    panel->RunCommand(ContactPanel::kModifyCommand);
    ASSERT_EQ(requests.modified.size(), 1u);
    EXPECT_EQ(requests.modified[0][0].grpid, 2);
    EXPECT_EQ(requests.modified[0][0].cons[0].id, 1);
    EXPECT_EQ(requests.modified[0][0].cons[0].name, "张三二");
    EXPECT_EQ(RowItem(2, 0).record.name, "张三二");
    EXPECT_EQ(RowItem(2, 1).record.name, "王五");
    EXPECT_TRUE(RowItem(2, 0).selected) << "the contact stays selected across the load";

    // The delete question is open when the book is loaded again: the contact asked about goes.
    struct LoadWhileAsking : MessageBoxService {
        std::function<void()> during;
        int Show(const MessageBoxRequest&) override {
            during();
            return IDYES;
        }
    } asking;
    asking.during = [&] {
        Groups().ReplaceContactGroups(
            {{2, "", {Contact(5, "王五", "13800000005"), Contact(1, "张三", "1")}}});
    };
    SetMessageBoxService(&asking);
    // The delete request carries id 1, and the row removed is the reloaded one with id 1, even
    // though its phone differs from the earlier row's.
    panel->RunCommand(ContactPanel::kDeleteCommand);  // 张三 is the selected row
    // The fixture's recorder is restored so later boxes are counted again.
    SetMessageBoxService(&boxes);
    ASSERT_EQ(requests.deleted.size(), 1u);
    EXPECT_EQ(requests.deleted[0][0].cons[0].id, 1);
    ASSERT_EQ(Group(2)->contacts.size(), 1u);
    EXPECT_EQ(RowItem(2, 0).record.name, "王五");

    // A drag under way ends with the load: the drop moves nothing and sends nothing.
    Paint();
    QTest::mousePress(&Groups(), Qt::LeftButton, {}, Row(2, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Groups().DragArmed(); }, 30000));
    Move(Row(2, 0) + QPoint(0, 3), Qt::LeftButton);
    ASSERT_EQ(Groups().DragState(), 2);
    // A load during a drag ends it at once: the state returns to 0 and the override cursor goes.
    // The later release therefore sends nothing: modified still holds only the dialog's request.
    Groups().ReplaceContactGroups(reloaded);
    EXPECT_EQ(Groups().DragState(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QTest::mouseRelease(&Groups(), Qt::LeftButton, {}, Header(1));
    EXPECT_TRUE(requests.modified.size() == 1u);
    EXPECT_EQ(Group(2)->contacts.size(), 2u);
    EXPECT_EQ(Group(1)->contacts.size(), 1u);

    // A change the back end did not take is told over the window.
    PhoneBookChange change;
    change.kind = PhoneBookChange::kMove;
    change.name = "王五";
    change.contacts = 1;
    // A failed change is reported in a warning box whose caption and text the test compares with
    // ChangeFailureText for the same change and result.
    Groups().ShowChangeFailed(change, WebResult::kUnknown);
    ASSERT_FALSE(boxes.Requests().empty());
    EXPECT_EQ(boxes.Requests().back().caption, "通讯录");
    EXPECT_EQ(boxes.Requests().back().text, ChangeFailureText(change, WebResult::kUnknown));
    EXPECT_EQ(boxes.Requests().back().style & MB_ICONMASK, MB_ICONWARNING);
}

TEST_F(ContactPanelUi, ADropLandsOnTheGroupUnderThePointerAsTheUserSawIt) {
    Click(Header(2));
    Click(Header(1));
    Click(Header(3));
    Paint();
    // Over the row of 同事 (3): were the groups folded at the drag's start, other headers would
    // lie under this point.
    const QPoint aim = Row(3, 0);
    QTest::mousePress(&Groups(), Qt::LeftButton, {}, Row(2, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Groups().DragArmed(); }, 30000));
    Move(Row(2, 0) + QPoint(0, 4), Qt::LeftButton);
    Move(aim, Qt::LeftButton);
    Paint();
    EXPECT_EQ(Row(3, 0), aim);
    EXPECT_EQ(Groups().DragCursor(), CContGrpWnd::kCursorOverGroup);
    // Resting on another row while dragging selects nothing: the held contact is what moves.
    QTest::qWait(CContGrpWnd::kHoverSelectMs + 200);
    QTest::mouseRelease(&Groups(), Qt::LeftButton, {}, aim);
    ASSERT_EQ(requests.modified.size(), 1u);
    // The drop sends contact 1 to group 3. Afterwards group 3 is open and group 2 is folded.
    EXPECT_EQ(requests.modified[0][0].grpid, 3);
    EXPECT_EQ(requests.modified[0][0].cons[0].id, 1);
    EXPECT_EQ(Group(3)->contacts.size(), 2u);
    EXPECT_TRUE(Group(3)->expanded);
    EXPECT_FALSE(Group(2)->expanded);
    Paint();
    Shot(*panel, "phonebook_after_drop_on_a_row");
}

// The page shown and left alone paints nothing and keeps no timer running, before and after a
// contact was dragged (the groups window once had its parent paint it again at every paint).
TEST_F(ContactPanelUi, AnIdlePageNeitherRepaintsNorKeepsATimerRunning) {
    // The watch counts paints of the panel. After a short settle, 400 ms with no paint and no
    // running widget timer means the idle page does no work.
    RepaintWatch watch(*panel);
    QTest::qWait(100);
    EXPECT_EQ(watch.PaintsDuring(400), 0);
    EXPECT_TRUE(RunningWidgetTimers(*panel).empty());

    Click(Header(2));
    Click(Header(1));
    QTest::mousePress(&Groups(), Qt::LeftButton, {}, Row(2, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Groups().DragArmed(); }, 30000));
    Move(Row(2, 0) + QPoint(0, 4), Qt::LeftButton);
    Move(Header(1), Qt::LeftButton);
    QTest::mouseRelease(&Groups(), Qt::LeftButton, {}, Header(1));
    ASSERT_EQ(requests.modified.size(), 1u);
    Move(QPoint(Groups().width() / 2, Groups().height() - 4), Qt::NoButton);
    // The wait covers the hover-select delay the last move may have started, so its timer has
    // fired before timers are counted.
    QTest::qWait(CContGrpWnd::kHoverSelectMs + 200);  // whatever the last move started has run
    EXPECT_EQ(watch.PaintsDuring(400), 0);
    const std::vector<std::string> timers = RunningWidgetTimers(*panel);
    // gtest evaluates the streamed message only on failure, when the list is non-empty, so front()
    // is only reached then.
    EXPECT_TRUE(timers.empty()) << timers.front();
    EXPECT_EQ(Groups().DragState(), 0);
}

TEST_F(ContactPanelUi, MenuEnablingDeleteAndNewContact) {
    ContactMenuState none = panel->MenuState();
    EXPECT_FALSE(none.call || none.sms || none.newContact || none.modify || none.remove);
    Click(Header(2));
    EXPECT_TRUE(panel->MenuState().newContact);
    EXPECT_FALSE(panel->MenuState().remove);
    Click(Row(2, 0));
    EXPECT_TRUE(panel->MenuState().remove);

    // Answering IDNO keeps the row and sends nothing. Answering IDYES sends the delete and removes
    // the row locally at once.
    RecordingMessageBoxService no({}, IDNO);
    SetMessageBoxService(&no);
    panel->RunCommand(ContactPanel::kDeleteCommand);
    EXPECT_EQ(no.Requests().at(0).text, "真的要删除该用户吗: 张三？");
    EXPECT_TRUE(requests.deleted.empty());
    EXPECT_EQ(Group(2)->contacts.size(), 2u);
    SetMessageBoxService(&boxes);
    panel->RunCommand(ContactPanel::kDeleteCommand);
    ASSERT_EQ(requests.deleted.size(), 1u);
    // The delete request is expected to carry group id 0, not the row's group.
    EXPECT_EQ(requests.deleted[0][0].grpid, 0);
    EXPECT_EQ(requests.deleted[0][0].cons[0].id, 1);
    EXPECT_EQ(Group(2)->contacts.size(), 1u);

    panel->runContactDialog = [](NewContactDlg& dialog) {
        dialog.Create();
        // The dialog preselects the current group. Choosing another group by name sends the add
        // with that group's id (4 here).
        EXPECT_EQ(dialog.GroupBox().currentText().toStdString(), "好友");
        dialog.NameBox().setText("新朋友");
        dialog.NumberBox().setText("13900000000");
        dialog.GroupBox().setCurrentText(QString::fromUtf8("同学"));
        dialog.OnOK();
        return INT_PTR(IDOK);
    };
    panel->RunCommand(ContactPanel::kNewCommand);
    ASSERT_EQ(requests.added.size(), 1u);
    EXPECT_EQ(requests.added[0][0].grpid, 4);
    EXPECT_EQ(requests.added[0][0].cons[0].name, "新朋友");
    // An add is only sent. The row appears once the reply is merged, so the group stays empty
    // here.
    EXPECT_EQ(Group(4)->contacts.size(), 0u);  // shown once the add reply is merged
}

// Each case runs with a fresh recorder and a dialog with no initial group, so the group box starts
// with no current item (index -1).
TEST_F(ContactPanelUi, ContactDialogChecks) {
    const struct {
        const char* name;
        const char* number;
        const char* box;  // empty: accepted
    } cases[] = {{"", "1", "请输入联系人用户名"},
                 {",", "1", "联系人名称不能包含逗号，请重新输入"},
                 {",abc", "1", "联系人名称不能包含逗号，请重新输入"},
                 {"a,b", "1", "联系人名称不能包含逗号，请重新输入"},
                 {"abc", "", "请输入联系人电话号码"},
                 {"   ", "1", ""}};
    for (const auto& c : cases) {
        RecordingMessageBoxService seen;
        SetMessageBoxService(&seen);
        NewContactDlg dialog(panel->Model());
        dialog.initialGroupName = "";
        dialog.Create();
        EXPECT_EQ(dialog.GroupBox().currentIndex(), -1);
        dialog.NameBox().setText(QString::fromUtf8(c.name));
        dialog.NumberBox().setText(QString::fromUtf8(c.number));
        dialog.OnOK();
        // A rejected entry shows exactly one box and leaves newRecord unset. A name of spaces
        // alone passes, but with no group chosen there is nothing to send.
        if (*c.box) {
            ASSERT_EQ(seen.Requests().size(), 1u) << c.name;
            EXPECT_EQ(seen.Requests()[0].text, c.box);
            EXPECT_FALSE(dialog.newRecord);
        } else {
            EXPECT_TRUE(seen.Requests().empty());
            ASSERT_TRUE(dialog.newRecord);
            EXPECT_EQ(dialog.chosenGroup, nullptr);  // no group chosen: the caller sends nothing
        }
    }
    SetMessageBoxService(&boxes);
    NewContactDlg digits(panel->Model());
    digits.Create();
    // The number box keeps only the digits typed: "12ab3" becomes "123".
    QTest::keyClicks(&digits.NumberBox(), "12ab3");
    EXPECT_EQ(digits.NumberBox().text(), "123");
    Shot(digits, "phonebook_contact_dialog");
}

TEST_F(ContactPanelUi, ExportAndImportThroughTheFileDialogs) {
    testsupport::TempDir dir;
    ScriptedFileDialogService files;
    SetFileDialogService(&files);
    panel->userName = [] { return std::string("10086"); };
    // File names are answered in order: export to book.csv, import it back, then the wizard's
    // browse picks qq.csv. The cancelled wizard asks for no file, so three requests in total are
    // expected.
    files.QueueFileName(dir.File("book.csv"));
    files.QueueFileName(dir.File("book.csv"));
    files.QueueFileName(dir.File("qq.csv"));
    std::ofstream(dir.File("qq.csv"), std::ios::binary)
        << "h\r\n\"QQ友\",\"q@qq.com\",\"13700000000\",\"\"\r\n";
    panel->RunCommand(ContactPanel::kExportCommand);
    panel->RunCommand(ContactPanel::kImportLocalCommand);
    // The wizard: a cancelled one sends nothing; OK imports the file chosen with "浏览...".
    panel->runQQMailWizard = [](CImportQQContact&) { return INT_PTR(IDCANCEL); };
    panel->RunCommand(ContactPanel::kImportQQMailCommand);
    panel->runQQMailWizard = [](CImportQQContact& wizard) {
        wizard.Create();
        wizard.Browse();
        Shot(wizard, "phonebook_qq_mail_wizard");
        return INT_PTR(IDOK);
    };
    panel->RunCommand(ContactPanel::kImportQQMailCommand);
    SetFileDialogService(nullptr);
    ASSERT_EQ(files.Requests().size(), 3u);
    // The export's default name is built from the user name the panel gets from userName.
    EXPECT_EQ(files.Requests()[0].defaultName, "Quillo_10086.csv");
    EXPECT_EQ(files.Requests()[2].defaultName, "address.csv");
    ASSERT_EQ(requests.added.size(), 2u);
    EXPECT_EQ(requests.added[1][0].grpid, 6);
    EXPECT_EQ(requests.added[1][0].cons[0].name, "QQ友");
    EXPECT_EQ(requests.added[1][0].cons[0].phone, "13700000000");
    // The export of this very book, imported back: every contact is known, none is sent again.
    std::size_t contacts = 0;
    // The local import still sends a request, but every contact in it was already in the book, so
    // it holds no contacts.
    for (const ContactGroupRecord& g : requests.added[0]) {
        contacts += g.cons.size();
    }
    EXPECT_EQ(contacts, 0u);
    ASSERT_EQ(boxes.Requests().size(), 3u);
    // The boxes come in command order: export done with 4 contacts, import with 4 already known,
    // then the QQ import with 1 new contact.
    EXPECT_EQ(boxes.Requests()[0].text, ExportDoneText(dir.File("book.csv"), 4));
    EXPECT_EQ(boxes.Requests()[1].text, "没有导入新的联系人，4个已在通讯录中，未重复导入。");
    EXPECT_EQ(boxes.Requests()[2].text, "导入成功! 共导入1个联系人。");
}

TEST_F(ContactPanelUi, AddressBookImportsReadVCardFiles) {
    testsupport::TempDir dir;
    const std::string path = dir.File("contacts.vcf");
    std::ofstream(path, std::ios::binary) << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nTEL;TYPE=CELL:139\r\n"
                                             "EMAIL:ann@x.org\r\nEND:VCARD\r\n";
    ScriptedFileDialogService files;
    SetFileDialogService(&files);
    files.QueueFileName(path);
    // Three names are queued for three imports. After the first import only one has been used.
    files.QueueFileName(path);
    files.QueueFileName(dir.File("missing.vcf"));
    std::vector<std::function<void()>> posted;
    std::mutex lock;
    // The worker posts its result boxes through postToUi. The tasks are collected under a lock
    // because they arrive from the worker thread, and the test runs them on its own thread later.
    panel->postToUi = [&](std::function<void()> work) {
        std::lock_guard<std::mutex> hold(lock);
        posted.push_back(std::move(work));
    };
    panel->RunCommand(ContactPanel::kImportOutlookCommand);
    // Wait blocks until the worker ends, so the request below has been sent.
    panel->AddressBookImport().Wait();
    ASSERT_EQ(files.Requests().size(), 1u);
    EXPECT_EQ(files.Requests()[0].filter, "vCard 文件 (*.vcf);;所有文件 (*)");
    ASSERT_EQ(requests.added.size(), 1u);
    // The address-book import through this command leaves the email empty, while the command used
    // below carries it.
    EXPECT_EQ(requests.added[0][0].cons[0].email, "");
    for (auto& task : posted) {
        task();
    }
    posted.clear();
    EXPECT_EQ(boxes.Requests().at(0).text, "导入成功! 共导入1个联系人。");
    panel->RunCommand(ContactPanel::kImportOutlookExpressCommand);
    panel->AddressBookImport().Wait();
    ASSERT_EQ(requests.added.size(), 2u);
    EXPECT_EQ(requests.added[1][0].cons[0].email, "ann@x.org");
    panel->RunCommand(ContactPanel::kImportOutlookExpressCommand);
    panel->AddressBookImport().Wait();
    SetFileDialogService(nullptr);
    // The second success box and the failure box were posted but not yet run, so only the first
    // box is recorded so far.
    EXPECT_EQ(boxes.Requests().size(), 1u);  // not shown from the worker
    for (auto& task : posted) {
        task();
    }
    EXPECT_EQ(boxes.Requests().at(1).text, "导入成功! 共导入1个联系人。");
    // The missing file makes the third import end with the failure box.
    EXPECT_EQ(boxes.Requests().back().text, "程序无法导入outlook express联系人");
}

// A contact the book already holds (the same name and phone, in any group) is not imported again.
TEST_F(ContactPanelUi, AnImportLeavesOutContactsOfTheBook) {
    testsupport::TempDir dir;
    const std::string path = dir.File("contacts.vcf");
    std::ofstream(path, std::ios::binary)
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张三\r\nTEL;TYPE=CELL:13800000001\r\n"
           "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:新朋友\r\n"
           "TEL;TYPE=CELL:13900000009\r\nEND:VCARD\r\n";
    ScriptedFileDialogService files;
    SetFileDialogService(&files);
    files.QueueFileName(path);
    // Posted work is queued onto the application object and runs in the processEvents call after
    // Wait.
    panel->postToUi = [](std::function<void()> work) { QMetaObject::invokeMethod(qApp, std::move(work)); };
    panel->RunCommand(ContactPanel::kImportOutlookCommand);
    panel->AddressBookImport().Wait();
    QApplication::processEvents();
    SetFileDialogService(nullptr);
    ASSERT_EQ(requests.added.size(), 1u);
    ASSERT_EQ(requests.added[0][0].cons.size(), 1u);
    EXPECT_EQ(requests.added[0][0].cons[0].name, "新朋友");
    // The card matching a row's name and phone in the book is dropped, and the success text counts
    // it as already present.
    EXPECT_EQ(boxes.Requests().at(0).text, "导入成功! 共导入1个联系人，1个已在通讯录中，未重复导入。");
}

// A large file is read on the worker: the window answers clicks meanwhile, the progress dialog's 取消
// ends the import with nothing sent, and a run left alone ends with its box.
TEST_F(ContactPanelUi, TheWindowAnswersWhileAnImportRuns) {
    testsupport::TempDir dir;
    const std::string path = dir.File("big.vcf");
    {
        // The inner scope closes the file, so the data is written out before the import reads it.
        std::ofstream file(path, std::ios::binary);
        // One card with a 1 MiB name, followed by 40000 ordinary cards. The expected final text
        // counts 40000 imported and one record not imported.
        file << "BEGIN:VCARD\r\nFN:" << std::string(1 << 20, 'x') << "\r\nTEL;TYPE=CELL:1\r\nEND:VCARD\r\n";
        for (int i = 0; i < 40000; ++i) {
            file << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:P" << i << "\r\nTEL;TYPE=CELL:1" << i
                 << "\r\nEND:VCARD\r\n";
        }
    }
    ScriptedFileDialogService files;
    SetFileDialogService(&files);
    files.QueueFileName(path);
    files.QueueFileName(path);
    // The core's mailbox stands in as a queued call on the UI thread.
    panel->postToUi = [](std::function<void()> work) { QMetaObject::invokeMethod(qApp, std::move(work)); };
    std::atomic<bool> held{false}, release{false};
    // The checkpoint runs on the worker and holds it until the import is stopped or release is
    // set. held tells the test that the worker has got there.
    panel->AddressBookImport().SetCheckpoint([&](const std::atomic<bool>& stopped) {
        held = true;
        while (!stopped.load() && !release.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    panel->RunCommand(ContactPanel::kImportOutlookCommand);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Events are pumped while waiting, up to 60 s, so queued UI work keeps running during the
    // wait.
    while (!held.load() && std::chrono::steady_clock::now() < until) {
        QApplication::processEvents();
    }
    ASSERT_TRUE(held.load()) << "the import did not end its reading in time";
    QApplication::processEvents();
    // While the import runs, a click on a header still folds the group.
    const bool expanded = Group(2)->expanded;
    Click(Header(2));
    EXPECT_NE(Group(2)->expanded, expanded);
    ASSERT_NE(panel->ImportProgress(), nullptr);
    panel->ImportProgress()->show();
    Shot(*panel->ImportProgress(), "phonebook_import_progress");
    EXPECT_EQ(panel->ImportProgress()->maximum(), 40000);
    // The progress dialog shows 40000 of 40000 while the worker is held at the checkpoint.
    EXPECT_EQ(panel->ImportProgress()->value(), 40000);
    auto* cancel = panel->ImportProgress()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "取消");
    // Cancel stops the worker, which leaves the checkpoint. The import ends with no request, no
    // box and no progress dialog left.
    cancel->click();
    panel->AddressBookImport().Wait();
    QApplication::processEvents();
    EXPECT_EQ(panel->ImportProgress(), nullptr);
    EXPECT_TRUE(requests.added.empty());
    EXPECT_TRUE(boxes.Requests().empty());

    // With release set, the next run passes the checkpoint at once and completes.
    release = true;
    panel->RunCommand(ContactPanel::kImportOutlookCommand);
    panel->AddressBookImport().Wait();
    QApplication::processEvents();
    SetFileDialogService(nullptr);
    ASSERT_EQ(requests.added.size(), 1u);
    EXPECT_EQ(requests.added[0][0].cons.size(), 40000u);
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].text, "导入成功! 共导入40000个联系人，1条记录未能导入。");
    EXPECT_EQ(panel->ImportProgress(), nullptr);
}

// The contact dialog is placed by the program, centred over the window it belongs to, before it
// first shows: left to the window manager, its place reached Qt only later and the group list's
// first drop-down went to the screen's top-left corner.
TEST_F(ContactPanelUi, TheContactDialogIsPlacedOverItsWindowBeforeItShows) {
    // Moving the panel away from the origin lets the test tell a centred dialog from one left in a
    // corner.
    panel->move(300, 120);
    Click(Header(2));
    Click(Row(2, 0));
    const struct {
        const char* name;
        int command;
    } cases[] = {{"new contact", ContactPanel::kNewCommand},
                 {"modify contact", ContactPanel::kModifyCommand}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        panel->runContactDialog = [&](NewContactDlg& dialog) {
            ran = true;
            // The dialog is initialised but not shown. WA_Moved shows its position was set by the
            // program, and its frame centre must lie within 2 pixels (Manhattan) of the panel's.
            dialog.EnsureInitialised();
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_TRUE(dialog.testAttribute(Qt::WA_Moved))
                << "placed by the program, not by the window manager";
            const QPoint centre = dialog.frameGeometry().center();
            const QPoint owner = panel->frameGeometry().center();
            EXPECT_LE((centre - owner).manhattanLength(), 2)
                << "at " << dialog.x() << "," << dialog.y() << " over " << owner.x() << "," << owner.y();
            // Cancelling sends nothing, so both commands run with the same book.
            return INT_PTR(IDCANCEL);
        };
        panel->RunCommand(c.command);
        EXPECT_TRUE(ran);
    }
}

TEST_F(ContactPanelUi, DialPanelHooksFindNumbersAndAddToTheDefaultGroup) {
    DialPanelHooks hooks;
    // The panel fills the hooks the dialler uses. The posting function given here drops its work.
    panel->ConnectToMainWindow(
        hooks, [] { return std::string("10000001"); }, [](std::function<void()>) {});
    EXPECT_TRUE(hooks.isNumberInPhoneBook("13800000003"));
    // The lookup needs the full number: a prefix of a known number is not found.
    EXPECT_FALSE(hooks.isNumberInPhoneBook("1380000000"));
    panel->runContactDialog = [](NewContactDlg& dialog) {
        dialog.Create();
        EXPECT_EQ(dialog.NumberBox().text().toStdString(), "13912345678");
        dialog.NameBox().setText(QString::fromUtf8("刚拨过"));
        dialog.OnOK();
        return INT_PTR(IDOK);
    };
    // Adding from the dialler opens the dialog with the number prefilled and sends the add to
    // group 2.
    hooks.addContact("13912345678");
    ASSERT_EQ(requests.added.size(), 1u);
    EXPECT_EQ(requests.added[0][0].grpid, 2);
    EXPECT_EQ(requests.added[0][0].cons[0].phone, "13912345678");
    panel.reset();
    // Destroying the panel empties both hooks, so a caller can test them before calling.
    EXPECT_FALSE(hooks.isNumberInPhoneBook);
    EXPECT_FALSE(hooks.addContact);
}

}  // namespace

int main(int argc, char** argv) {
    // Runs offscreen unless QT_QPA_PLATFORM is already set.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // The data directory lives for the whole run because it is held in main. Its path is exported
    // before QApplication is created.
    testsupport::TempDir data;
    ::setenv("QUILLO_DATA_DIR", data.path().c_str(), 1);
    QApplication app(argc, argv);
    // The shared resources are loaded once before any test builds a panel.
    GetSharedResources();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
