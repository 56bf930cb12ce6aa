// The balance, low-balance notice, recharge, SMS, account and weather windows end to end: the
// main window in process (offscreen) against the simulated operator, kamailio and coturn.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <memory>
#include <sstream>

#include "account/AccountWindows.h"
#include "account/CBalanceDlg.h"
#include "account/CSysNotifyDlg.h"
#include "account/CUserInfoDlg.h"
#include "account/CWeatherDlg.h"
#include "account/FormPageOpener.h"
#include "account/PopupPlacement.h"
#include "account/RechargeDialog.h"
#include "account/SmsDlg.h"
#include "app/MessageBoxService.h"
#include "app/PreferenceSetting.h"
#include "mainwnd/LogonDlg.h"
#include "mainwnd/MainFrameDlg.h"
#include "mainwnd/MainWindowMessages.h"
#include "mainwnd/dial/DialPanel.h"
#include "phonebook/ContactPanel.h"
#include "tests/e2e/LoginEnvironment.h"
#include "tests/e2e/ProgramTestSupport.h"
#include "tools/opsim/SimCodec.h"
#include "web/WebServerInterface.h"

namespace {

using opsim::LoggedRequest;

// Records the pages instead of opening a browser.
class RecordingOpener : public PageOpener {
public:
    bool Open(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    std::vector<std::string> urls;
};

class AccountE2E : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        g_env->sim().ClearOverrides();
        // Every test starts from the demo balances (recharges and SMS change them).
        g_env->sim().WithState([](opsim::SimState& s) {
            s.FindAccount("10000001")->principalCents = 1250;
            s.FindAccount("10000001")->bonusCents = 300;
            s.FindAccount("10000002")->principalCents = 120;
            s.FindAccount("10000002")->bonusCents = 0;
        });
    }

    void StartAndLogIn(const std::string& account, const std::string& password) {
        StartProgram();
        // After the main window: its account windows set their own opener, which this replaces.
        WebServerInterface::GetInstance().SetPageOpener(&pages_);
        LogInAndWaitRegistered(account, password);
    }
    void Restart(const std::string& account, const std::string& password) {
        main_.reset();
        core_.reset();
        StartAndLogIn(account, password);
    }
    bool WaitForBox(const std::string& text, const std::string& caption = {}) {
        return WaitFor([&] {
            for (const MessageBoxRequest& r : boxes_.Requests()) {
                if (r.text == text && (caption.empty() || r.caption == caption)) {
                    return true;
                }
            }
            return false;
        });
    }
    bool HasBox(const std::string& text) {
        for (const MessageBoxRequest& r : boxes_.Requests()) {
            if (r.text == text) {
                return true;
            }
        }
        return false;
    }
    opsim::SimAccount Account(const std::string& id) {
        opsim::SimAccount copy;
        g_env->sim().WithState([&](opsim::SimState& s) { copy = *s.FindAccount(id); });
        return copy;
    }
    std::vector<LoggedRequest> Requests(const std::string& op) {
        std::vector<LoggedRequest> found;
        for (const LoggedRequest& r : g_env->sim().Log()) {
            if (r.op == op) {
                found.push_back(r);
            }
        }
        return found;
    }
    static std::string Field(const LoggedRequest& r, const std::string& key) {
        return opsim::FindKey(r.fields, key).value_or("<missing>");
    }

    RecordingOpener pages_;
};

TEST_F(AccountE2E, LowBalanceNoticeOnceForTheLowAccountBalanceBoxAndAccountPopup) {
    StartAndLogIn("10000002", "quillo2");  // 1.20 yuan
    CSysNotifyDlg& notice = main_->Account().Notice();
    ASSERT_TRUE(WaitFor([&] { return notice.isVisible(); }));
    EXPECT_EQ(notice.Link().GetWindowText(), "您的余额过低，请及时充值！");
    EXPECT_EQ(notice.geometry().topLeft(), main_->NoticeArea().topLeft());
    SaveScreenshot(notice, "low_balance_notice");
    SaveScreenshot(*main_, "main_window_low_balance");

    // The notice follows the window.
    main_->move(main_->pos() + QPoint(40, 25));
    ASSERT_TRUE(WaitFor([&] { return notice.geometry().topLeft() == main_->NoticeArea().topLeft(); }));

    // It goes with the main window (minimised, or closed to the task bar when no tray host shows
    // the icon) and when a tab other than the phone book's is chosen.
    const struct {
        int command;
        const char* what;
        bool stays;
    } commands[] = {
        {1045, "the phone book's tab", true}, {1091, "the dial tab", false}, {1048, "the IM tab", false},
        {1051, "the tools button", false},    {1003, "minimise", false},     {1004, "close", false},
    };
    for (const auto& c : commands) {
        main_->Account().ShowLowBalanceNotice();
        ASSERT_TRUE(notice.isVisible()) << c.what;
        main_->SendMessage(WM_COMMAND, MAKEWPARAM(c.command, BN_CLICKED));
        EXPECT_EQ(notice.isVisible(), c.stays) << c.what;
        main_->RestoreFromTray();
        main_->SendMessage(WM_COMMAND, MAKEWPARAM(1045, BN_CLICKED));
        ASSERT_TRUE(WaitFor([&] { return main_->isVisible() && !main_->isMinimized(); })) << c.what;
    }
    main_->Account().ShowLowBalanceNotice();

    // Its link hides it and runs the recharge dialog.
    ModalWatcher<RechargeDialog> recharge([](RechargeDialog& d) {
        ASSERT_TRUE(WaitFor([&] { return d.ChannelList().count() > 5; }));
        d.EndDialog(IDCANCEL);
    });
    NMHDR link{notice.Link().GetSafeHwnd(), CSysNotifyDlg::kLinkId, NM_LINKCLICK};
    notice.SendMessage(WM_NOTIFY, CSysNotifyDlg::kLinkId, reinterpret_cast<LPARAM>(&link));
    EXPECT_TRUE(recharge.seen());
    EXPECT_FALSE(notice.isVisible());

    // A later low balance does not bring it back in this run.
    WebServerInterface::GetInstance().QueryBalance();
    CUserInfoDlg& popup = main_->Account().AccountPopup();
    main_->ShowAccountPopupDocked();
    ASSERT_TRUE(WaitFor([&] { return !popup.PrincipalText().empty(); }));
    QTest::qWait(200);
    EXPECT_FALSE(notice.isVisible());

    // The balance box shows the whole sentence.
    std::string shown;
    ModalWatcher<CBalanceDlg> box([&](CBalanceDlg& d) {
        shown = d.BalanceText();
        SaveScreenshot(d, "balance_box");
        d.EndDialog(IDOK);
    });
    main_->SendMessage(WM_COMMAND, MAKEWPARAM(ID_QUERY_BALANCE, 0));
    ASSERT_TRUE(WaitFor([&] { return box.seen(); }));
    EXPECT_EQ(shown, "查询结果：本金余额：1.20，赠送金额：0.00，总余额：1.20");

    // The account pop-up: name, level, the three amounts; it sits left of the main window (or
    // right of it when there is no room).
    EXPECT_EQ(popup.AccountText(), "10000002");
    EXPECT_EQ(popup.LevelText(), WebServerInterface::GetInstance().GetUserLevelName());
    EXPECT_EQ(popup.LevelIconId(), CUserInfoDlg::LevelIcon(popup.LevelText()));
    EXPECT_EQ(popup.PrincipalText(), "1.20元");
    EXPECT_EQ(popup.BonusText(), "0.00元");
    EXPECT_EQ(popup.TotalText(), "1.20元");
    const QRect mainRect = main_->frameGeometry();
    EXPECT_TRUE(popup.geometry().right() < mainRect.left() || popup.geometry().left() > mainRect.right());
    SaveScreenshot(popup, "account_popup");

    // The other demo account never sees the notice.
    Restart("10000001", "quillo1");
    CUserInfoDlg& again = main_->Account().AccountPopup();
    main_->ShowAccountPopupDocked();
    ASSERT_TRUE(WaitFor([&] { return again.PrincipalText() == "12.50元"; }));
    EXPECT_EQ(again.BonusText(), "3.00元");
    EXPECT_EQ(again.TotalText(), "15.50元");
    QTest::qWait(200);
    EXPECT_FALSE(main_->Account().Notice().isVisible());
}

TEST_F(AccountE2E, CardAndChannelRechargesAreCheckedFieldByFieldAndTheNewBalanceShows) {
    StartAndLogIn("10000001", "quillo1");
    RechargeDialog dialog(core_->Account(), main_.get());
    dialog.Initialise();
    dialog.show();
    // The five built-in rows, then the operator's channels that have a number and a password.
    ASSERT_TRUE(WaitFor([&] { return dialog.ChannelList().count() == 9; }));
    ASSERT_TRUE(WaitFor([&] { return dialog.BalanceLabelText() == "12.50 元"; }));
    EXPECT_EQ(dialog.AccountLabelText(), "10000001");
    std::vector<std::string> rows;
    for (int i = 0; i < dialog.ChannelList().count(); ++i) {
        rows.push_back(dialog.ChannelList().item(i)->text().toStdString());
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"quilloBrindle充值卡(推荐)", "移动充值卡(推荐)",
                                              "网银充值(推荐)", "支付宝充值(推荐)", "联通充值卡",
                                              "骏网一卡通", "QQ卡", "电信充值卡", "易宝E卡通"}));
    SaveScreenshot(dialog, "recharge_dialog");

    // Own card, 50 yuan.
    g_env->sim().ClearLog();
    dialog.ChannelList().setCurrentRow(0);
    dialog.CardNumber().setText("123456789012345");
    dialog.CardPassword().setText("87654321");
    dialog.AmountBox().setCurrentIndex(dialog.AmountBox().findText("50"));
    dialog.OnRecharge();
    EXPECT_TRUE(dialog.IsBusy());
    EXPECT_FALSE(dialog.isEnabled());
    ASSERT_TRUE(WaitForBox(RechargeDialog::kSubmitted));
    EXPECT_TRUE(dialog.isEnabled());
    std::vector<LoggedRequest> cards = Requests("rechargeCard");
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(Field(cards[0], "t"), "1");
    EXPECT_EQ(Field(cards[0], "c"), "4");
    EXPECT_EQ(Field(cards[0], "z"), "0");
    EXPECT_EQ(opsim::HexDecode(Field(cards[0], "p")).value_or(""), "10000001,123456789012345*50,87654321");
    ASSERT_TRUE(WaitFor([&] { return dialog.BalanceLabelText() == "62.50 元"; }));

    // The 骏网 channel, 100 yuan.
    g_env->sim().ClearLog();
    dialog.ChannelList().setCurrentRow(5);
    EXPECT_EQ(dialog.NumberHintText(), "长度  16 -  16 位");
    EXPECT_EQ(dialog.RemarkText().rfind("说明：网吧，报刊购买各大报亭", 0), 0u);
    dialog.CardNumber().setText("1111222233334444");
    dialog.CardPassword().setText("5555666677778888");
    dialog.AmountBox().setCurrentIndex(dialog.AmountBox().findText("100"));
    dialog.OnRecharge();
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy(); }));
    std::vector<LoggedRequest> channels = Requests("rechargeChannel");
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(Field(channels[0], "c"), "5");
    EXPECT_EQ(Field(channels[0], "z"), "7,1*1111222233334444,2*5555666677778888,2*100");
    EXPECT_EQ(opsim::HexDecode(Field(channels[0], "p")).value_or(""), "10000001,quillo1");
    EXPECT_EQ(Account("10000001").rechargeLog.back(), "channel7:1111222233334444*100");
    ASSERT_TRUE(WaitFor([&] { return dialog.BalanceLabelText() == "162.50 元"; }));

    // A number that is not letters and digits of the channel's length is refused here: nothing
    // reaches the operator, whatever it tries to add to the request.
    g_env->sim().ClearLog();
    const std::size_t before = boxes_.Requests().size();
    for (const char* number : {"1111222233&c=4&z", "11112222333344445", "1111 2222 3333 4"}) {
        dialog.CardNumber().setText(number);
        dialog.CardPassword().setText("5555666677778888");
        dialog.OnRecharge();
        EXPECT_FALSE(dialog.IsBusy()) << number;
    }
    EXPECT_EQ(boxes_.Requests().size(), before + 3);
    EXPECT_EQ(boxes_.Requests().back().text, RechargeDialog::kFailed);
    // An empty password does nothing at all.
    dialog.CardPassword().clear();
    dialog.CardNumber().setText("1111222233334444");
    dialog.OnRecharge();
    EXPECT_EQ(boxes_.Requests().size(), before + 3);
    EXPECT_TRUE(Requests("rechargeChannel").empty());

    // The net bank opens its page with the amount and shows no box.
    dialog.ChannelList().setCurrentRow(2);
    EXPECT_FALSE(dialog.CardFieldsShown());
    EXPECT_EQ(dialog.RemarkText(), "说明：请输入充值金额");
    dialog.AmountBox().setCurrentIndex(dialog.AmountBox().findText("100"));
    pages_.urls.clear();
    dialog.OnRecharge();
    ASSERT_EQ(pages_.urls.size(), 1u);
    EXPECT_NE(pages_.urls[0].find("type=web"), std::string::npos);
    EXPECT_NE(pages_.urls[0].find("&fee=100"), std::string::npos);
    EXPECT_EQ(boxes_.Requests().size(), before + 3);
    SaveScreenshot(dialog, "recharge_dialog_net_bank");
}

TEST_F(AccountE2E, SmsToAPhoneBookNameAndToTwoNumbersWithTheByteCounter) {
    StartAndLogIn("10000001", "quillo1");
    ContactPanel& phoneBook = *main_->GetContactPanel();
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& g : phoneBook.Model().Groups()) {
            for (const auto& row : g->contacts) {
                if (row->record.name == "赵六") {
                    return true;
                }
            }
        }
        return false;
    }));
    ASSERT_TRUE(main_->HasSmsPage());
    SmsDlg& page = *main_->Account().SmsPage();
    ASSERT_TRUE(WaitFor([&] { return page.BalanceLabelText() == "您的账户余额为: 12.50元"; }));
    EXPECT_EQ(page.CounterText(), "140/140");

    // The phone book's SMS command opens the page with the contact's number.
    SelectContact(phoneBook.Model(), "李四");
    phoneBook.RunCommand(ContactPanel::kSmsCommand);
    EXPECT_TRUE(page.isVisible());
    ASSERT_EQ(page.PhoneBookList().count(), 4);
    EXPECT_EQ(page.PhoneBookList().item(1)->text().toStdString(), "李四 13900000002 lisi@example.com");
    EXPECT_EQ(page.Recipients().GetText(), "13900000002");
    // A double click on a row adds the name (the only row of that name).
    page.OnListDoubleClick(1);
    EXPECT_EQ(page.Recipients().GetText(), "13900000002,李四");

    // A name of the phone book is sent to its number.
    page.Recipients().SetWindowText("赵六");
    page.Message().setFocus();
    QTest::keyClicks(&page.Message(), "hello");
    SaveScreenshot(page, "sms_page");
    g_env->sim().ClearLog();
    page.OnSend();
    ASSERT_TRUE(WaitForBox("恭喜，短消息成功发送到对端!", "发送成功"));
    EXPECT_EQ(Account("10000001").smsLog.back(), "13900000004|hello");
    std::vector<LoggedRequest> sent = Requests("sms");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Field(sent[0], "c1"), "13900000004");
    EXPECT_TRUE(page.Recipients().IsPromptShown());
    EXPECT_TRUE(page.Message().IsPromptShown());
    // The message was charged (0.10 a recipient): the page shows the balance after it.
    EXPECT_TRUE(WaitFor([&] { return page.BalanceLabelText() == "您的账户余额为: 12.40元"; }))
        << page.BalanceLabelText();

    // Two numbers, typed with the comma key in the middle of a run of digits.
    page.Recipients().setFocus();
    QTest::keyClicks(&page.Recipients(), "1380000000187654321");
    QTextCursor caret = page.Recipients().textCursor();
    caret.setPosition(11);
    page.Recipients().setTextCursor(caret);
    QTest::keyClick(&page.Recipients(), ',');
    EXPECT_EQ(page.Recipients().GetText(), "13800000001,87654321,");
    page.Message().setFocus();
    QTest::keyClicks(&page.Message(), "two");
    page.OnSend();
    ASSERT_TRUE(WaitFor([&] { return Account("10000001").smsLog.back() == "13800000001,87654321|two"; }));
    ASSERT_TRUE(WaitFor([&] { return page.SendEnabled(); })) << "its answer has come";

    // What the page refuses itself.
    struct Refusal {
        const char* recipients;
        const char* message;
        const char* box;
    };
    const Refusal refusals[] = {
        {"", "x", "请输入对端号码!"},
        {"13800000001", "", "请输入短信内容!"},
        {",,,", "x", "输入对端号码有误，请检查!"},
        {"钱七", "x", "输入对端号码有误，请检查!"},
        {"1234567", "x", "输入对端号码有误，请检查!"},
    };
    for (const Refusal& r : refusals) {
        page.Recipients().clear();
        page.Recipients().SetWindowText(r.recipients);
        page.Message().clear();
        page.Message().SetWindowText(r.message);
        const std::size_t before = boxes_.Requests().size();
        page.OnSend();
        ASSERT_EQ(boxes_.Requests().size(), before + 1) << r.recipients;
        EXPECT_EQ(boxes_.Requests().back().text, r.box) << r.recipients;
        EXPECT_EQ(boxes_.Requests().back().caption, "短消息");
    }

    // The operator's refusal is shown as it said it.
    g_env->sim().WithState([](opsim::SimState& s) { s.FindAccount("10000001")->principalCents = 0; });
    page.Recipients().SetWindowText("13800000001");
    page.Message().SetWindowText("x");
    page.OnSend();
    ASSERT_TRUE(WaitForBox("余额不足，发送失败", "发送失败"));

    // The counter: typed, pasted and composed text all stop at 139 bytes.
    page.Message().clear();
    page.Message().setFocus();
    QTest::keyClicks(&page.Message(), QString(138, 'a'));
    EXPECT_EQ(page.CounterText(), "2/140");
    QTest::keyClicks(&page.Message(), "bc");
    EXPECT_EQ(page.Message().GetText(), std::string(138, 'a') + "b");
    EXPECT_EQ(page.CounterText(), "1/140");
    QTest::keyClick(&page.Message(), Qt::Key_Backspace);
    QTest::keyClick(&page.Message(), Qt::Key_Backspace);
    QInputMethodEvent composed;
    composed.setCommitString(QString::fromUtf8("中文"));
    QApplication::sendEvent(&page.Message(), &composed);
    EXPECT_EQ(page.Message().GetText(), std::string(137, 'a') + "中")
        << "a double-byte character at the edge";
    page.Message().clear();
    page.Message().insertPlainText(QString(100, 'p') +
                                   QString::fromUtf8("短信短信短信短信短信短信短信短信短信短信短信短信"));
    EXPECT_EQ(page.Message().GetText(), std::string(100, 'p') + "短信短信短信短信短信短信短信短信短信短");
    EXPECT_EQ(page.CounterText(), "2/140");
}

// The SMS page while its SMS waits for the back end: the page says so, its send button is off
// and more presses send nothing; the page closed meanwhile still tells the result. An SMS or a
// recharge whose answer is lost (the operator carried it out) says that its result is not known
// and to check the balance, not that it failed.
TEST_F(AccountE2E, AnSmsWaitsVisiblyAndUnansweredRequestsAreNotCalledRefusals) {
    StartAndLogIn("10000001", "quillo1");
    ASSERT_TRUE(main_->HasSmsPage());
    main_->SendSmsTo("13900000001");
    SmsDlg& page = *main_->Account().SmsPage();
    ASSERT_TRUE(page.SendEnabled());
    EXPECT_EQ(page.WaitingText(), "");
    page.Message().setFocus();
    QTest::keyClicks(&page.Message(), "wait");

    const std::size_t sent = Account("10000001").smsLog.size();
    g_env->sim().SetHold(true);
    page.OnSend();
    EXPECT_FALSE(page.SendEnabled());
    EXPECT_EQ(page.WaitingText(), SmsDlg::kWaitingText);
    SaveScreenshot(page, "sms_page_waiting");
    page.OnSend();  // pressed again, and again, while the first waits
    page.OnSend();
    page.hide();  // and the page closed
    g_env->sim().SetHold(false);
    ASSERT_TRUE(WaitForBox("恭喜，短消息成功发送到对端!", "发送成功"));
    EXPECT_EQ(Account("10000001").smsLog.size(), sent + 1) << "one SMS sent and charged";
    EXPECT_TRUE(page.SendEnabled());
    EXPECT_EQ(page.WaitingText(), "");

    // The answer is lost after the operator sent it.
    main_->SendSmsTo("13900000001");
    page.Message().SetWindowText("lost");
    opsim::Override cut;
    cut.mode = opsim::Override::e_close_early;
    cut.body = "=-=-=-=-=-0^~~^";
    cut.count = 1;
    g_env->sim().SetOverride("sms", cut);
    page.OnSend();
    ASSERT_TRUE(WaitForBox(SmsDlg::kUnknownText, SmsDlg::kUnknownCaption));
    EXPECT_FALSE(HasBox("未知错误!"));
    EXPECT_EQ(Account("10000001").smsLog.back(), "13900000001|lost");
    EXPECT_EQ(page.Message().GetText(), "lost") << "kept for a second try after the balance is checked";
    EXPECT_TRUE(page.SendEnabled());

    // A recharge whose answer is lost after the operator booked it.
    RechargeDialog dialog(core_->Account(), main_.get());
    dialog.Initialise();
    dialog.show();
    dialog.ChannelList().setCurrentRow(0);
    dialog.CardNumber().setText("123456789012345");
    dialog.CardPassword().setText("87654321");
    const std::size_t booked = Account("10000001").rechargeLog.size();
    g_env->sim().SetOverride("rechargeCard", cut);
    dialog.OnRecharge();
    ASSERT_TRUE(WaitForBox(RechargeDialog::kUnknown));
    EXPECT_FALSE(HasBox(RechargeDialog::kFailed));
    EXPECT_EQ(Account("10000001").rechargeLog.size(), booked + 1);
    // The balance is asked for again, so the dialog shows what the operator holds; the windows
    // mark it while the operator may still carry out what it did not answer.
    ASSERT_TRUE(WaitFor([&] { return dialog.BalanceLabelText() == "42.30 元（待确认）"; }))
        << dialog.BalanceLabelText();
    EXPECT_EQ(page.BalanceLabelText(), "您的账户余额为: 42.30元（待确认）");
    SaveScreenshot(dialog, "recharge_balance_unconfirmed");
}

// The program falls back to its login dialog while an SMS and a phone-book change wait for the
// back end: their answers, when they come, act for nobody (no box over the login dialog, no reload
// of the phone book), and the SMS page is free again.
TEST_F(AccountE2E, AnswersThatComeAfterTheFallBackToTheLoginDialogActForNobody) {
    StartAndLogIn("10000001", "quillo1");
    ContactPanel& phoneBook = *main_->GetContactPanel();
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& g : phoneBook.Model().Groups()) {
            if (!g->contacts.empty()) {
                return true;
            }
        }
        return false;
    }));
    ContactItem* first = nullptr;
    for (const auto& g : phoneBook.Model().Groups()) {
        if (!first && !g->contacts.empty()) {
            phoneBook.Model().SelectGroup(g.get());
            first = g->contacts.front().get();
            g->selected = first;
            first->selected = true;
        }
    }
    ASSERT_NE(first, nullptr);
    main_->SendSmsTo("13900000001");
    SmsDlg& page = *main_->Account().SmsPage();
    page.Message().SetWindowText("gone");

    // The SMS will go through, the edit be refused: either would be told in a box.
    opsim::Override refuse;
    refuse.body = R"({"ret":7})";
    refuse.count = 1;
    refuse.carriedOut = false;
    g_env->sim().SetOverride("json:16:4", refuse);
    g_env->sim().ClearLog();
    g_env->sim().SetHold(true);
    page.OnSend();
    phoneBook.runContactDialog = [](NewContactDlg& dialog) {
        dialog.Create();
        dialog.NameBox().setText("改名");
        dialog.OnOK();
        return INT_PTR(IDOK);
    };
    phoneBook.RunCommand(ContactPanel::kModifyCommand);
    ASSERT_FALSE(page.SendEnabled());
    const std::size_t boxes = boxes_.Requests().size();

    main_->HideForLogin();
    EXPECT_TRUE(page.SendEnabled()) << "the page no longer waits for the gone session's SMS";
    g_env->sim().SetHold(false);
    // Every answer of the session is in once a later request's is.
    bool balance = false;
    struct BalanceSeen : AccountView {
        bool* seen;
        void OnBalance(const balance::Reading&) override { *seen = true; }
    } seen;
    seen.seen = &balance;
    main_->Core().Account().AddView(&seen);
    main_->Core().Account().QueryBalance();
    ASSERT_TRUE(WaitFor([&] { return balance; }));
    main_->Core().Account().RemoveView(&seen);
    EXPECT_EQ(boxes_.Requests().size(), boxes) << boxes_.Requests().back().text;
    EXPECT_FALSE(main_->Core().PhoneBook().ReloadPending());
    EXPECT_EQ(Requests("json:16:4").size(), 1u);
    EXPECT_TRUE(Requests("json:16:2").empty()) << "no reload was asked for";
    main_->OnLoginSucceeded(false);  // registered again
}

TEST_F(AccountE2E, WeatherOfANewlyChosenCityIsKeptAfterARestart) {
    StartAndLogIn("10000001", "quillo1");
    CWeatherDlg& popup = main_->Account().WeatherPopup();
    if (popup.CurrentBriefing().city.empty()) {  // the login's weather may already be in
        EXPECT_EQ(popup.AdviceText(), CWeatherDlg::kAdvice);
    }
    // The dial box's command.
    auto* dial = dynamic_cast<DialPanel*>(main_->GetDialPanel());
    ASSERT_NE(dial, nullptr);
    main_->SelectDialPage();
    dial->NumberBox().SetWindowText("showweather");
    dial->NumberBox().setFocus();
    QTest::keyClick(&dial->NumberBox(), Qt::Key_Return);
    ASSERT_TRUE(popup.isVisible());
    ASSERT_TRUE(WaitFor([&] { return popup.CityLinkText() == "深圳"; }));
    EXPECT_TRUE(popup.AdviceText().empty());
    const weather::Briefing& shown = popup.CurrentBriefing();
    EXPECT_EQ(popup.TodayText(), weather::TemperatureText(shown.days[0]));
    EXPECT_EQ(popup.DayText(2), weather::TemperatureText(shown.days[2]));
    EXPECT_EQ(popup.IconIds()[0], weather::LargeIcon(shown.days[0].code));
    EXPECT_NE(popup.IconIds()[0], 3087);
    SaveScreenshot(popup, "weather_popup");

    // Province, then city.
    popup.OnCityLink();
    ASSERT_TRUE(popup.ChoosingCity());
    ASSERT_TRUE(WaitFor([&] { return popup.Provinces().count() == 6; }));
    // Nothing is shown as chosen until the user picks: no province beside an empty city box.
    EXPECT_EQ(popup.Provinces().currentIndex(), -1);
    EXPECT_EQ(popup.Cities().count(), 0);
    SaveScreenshot(popup, "weather_popup_choosing_province");
    popup.OnProvinceChosen(popup.Provinces().findText(QString::fromUtf8("四川")));
    ASSERT_TRUE(WaitFor([&] { return popup.Cities().count() == 2; }));
    SaveScreenshot(popup, "weather_popup_choosing_city");
    popup.OnCityChosen(popup.Cities().findText(QString::fromUtf8("成都")));
    EXPECT_FALSE(popup.ChoosingCity());
    EXPECT_EQ(core_->Settings().city, "成都");  // at once, before the briefing
    ASSERT_TRUE(WaitFor([&] { return popup.CityLinkText() == "成都"; }));
    SaveScreenshot(popup, "weather_popup_chengdu");

    // A city name that would break the settings file is shown but not kept.
    g_env->sim().WithState([](opsim::SimState& s) { s.provinces.push_back({"测试", {"坏[城]=1"}}); });
    popup.OnCityLink();
    ASSERT_TRUE(WaitFor([&] { return popup.Provinces().findText(QString::fromUtf8("测试")) >= 0; }));
    popup.OnProvinceChosen(popup.Provinces().findText(QString::fromUtf8("测试")));
    // A province of one city leaves nothing to pick: that city is chosen by itself.
    ASSERT_TRUE(WaitFor([&] { return popup.CityLinkText() == "坏[城]=1"; }));
    EXPECT_FALSE(popup.ChoosingCity());
    EXPECT_EQ(core_->Settings().city, "成都");
    g_env->sim().WithState([](opsim::SimState& s) { s.provinces.pop_back(); });

    Restart("10000001", "quillo1");
    EXPECT_EQ(core_->Settings().city, "成都");
    CWeatherDlg& again = main_->Account().WeatherPopup();
    main_->ShowWeatherPopupDocked();
    ASSERT_TRUE(WaitFor([&] { return again.CityLinkText() == "成都"; }));
}

TEST_F(AccountE2E, BrowserPagesGoThroughAPrivateSelfSubmittingPage) {
    std::vector<std::string> launched;
    {
        FormPageOpener opener([&](const std::string& path) {
            launched.push_back(path);
            return true;
        });
        const std::string url =
            "http://127.0.0.1:8085/interFace.do?operate=rechargeInterface&type=web&p="
            "031030030030030030030031&fee=100";
        ASSERT_TRUE(opener.Open(url));
        ASSERT_EQ(launched.size(), 1u);
        EXPECT_EQ(launched[0].find("031030030030030030030031"), std::string::npos);
        struct stat info {};
        ASSERT_EQ(::stat(launched[0].c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        std::ifstream in(launched[0]);
        std::stringstream page;
        page << in.rdbuf();
        const std::string html = page.str();
        EXPECT_NE(html.find("action=\"http://127.0.0.1:8085/interFace.do\""), std::string::npos);
        EXPECT_NE(html.find("name=\"p\" value=\"031030030030030030030031\""), std::string::npos);
        EXPECT_NE(html.find("name=\"fee\" value=\"100\""), std::string::npos);
        EXPECT_NE(html.find("document.forms[0].submit()"), std::string::npos);
        // Values cannot break out of their attribute.
        EXPECT_EQ(FormPageOpener::FormPage("http://h/x?a=%22%3E%3Cscript%3E").find("<script>"),
                  std::string::npos);
        EXPECT_TRUE(FormPageOpener::FormPage("file:///etc/passwd?a=1").empty());
    }
    struct stat gone {};
    EXPECT_NE(::stat(launched[0].c_str(), &gone), 0) << "the page outlives the opener";
}

TEST(PopupPlacement, BesideTheMainWindowAndStillInsideWithinTheMargin) {
    const QSize popup(278, 155);
    // Left of the main window, or right of it when that would leave 20 pixels or less.
    EXPECT_EQ(AccountPopupPosition(QRect(400, 100, 290, 670), popup, 134), QPoint(120, 134));
    EXPECT_EQ(AccountPopupPosition(QRect(300, 100, 290, 670), popup, 134), QPoint(592, 134));
    const QRect work(0, 0, 1280, 800);
    EXPECT_EQ(WeatherPopupPosition(QRect(400, 100, 290, 670), QSize(252, 185), work), QPoint(688, 130));
    EXPECT_EQ(WeatherPopupPosition(QRect(900, 100, 290, 670), QSize(252, 185), work), QPoint(646, 130));
    struct Case {
        QPoint pointer;
        bool inside;
    };
    const QRect rect(100, 100, 278, 155);
    const Case cases[] = {{{200, 150}, true}, {{374, 150}, true},  {{375, 150}, false},
                          {{200, 251}, true}, {{200, 252}, false}, {{99, 150}, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(PointerStillInside(rect, c.pointer), c.inside) << c.pointer.x() << "," << c.pointer.y();
    }
}

}  // namespace

int main(int argc, char** argv) {
    return RunProgramTestsInEnvironment(argc, argv, "account_e2e_talk.log");
}
