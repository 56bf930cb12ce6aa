// The SMS page.
#include "account/SmsDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>
#include <QTextCursor>

#include "app/MessageBoxService.h"
#include "core/account/AccountService.h"
#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"

namespace {

// COLORREF values for the message prompt: red until a balance amount arrives, grey after it (see
// OnBalance).
constexpr COLORREF kPromptRed = 0x2121DE;   // RGB(222,33,33)
constexpr COLORREF kPromptGrey = 0x323232;  // RGB(50,50,50)
// Each phone-book row keeps the contact's name and number in these item roles, apart from the
// row's shown text, which ListItemText builds.
constexpr int kNameRole = Qt::UserRole;
constexpr int kPhoneRole = Qt::UserRole + 1;

// The caret's place as a byte offset into the UTF-8 text.
std::size_t ByteOffset(const QString& text, int position) {
    // Qt positions count UTF-16 units, while the recipient helpers take UTF-8 bytes. For "张三,1"
    // with the caret at 2, the prefix "张三" gives byte offset 6.
    return static_cast<std::size_t>(text.left(position).toUtf8().size());
}

}  // namespace

// The child widgets are made here with the page as their parent, so Qt deletes them with it. They
// are placed and styled only in OnInitDialog. AddView lets the service call the On* methods below.
SmsDlg::SmsDlg(AccountService& service, std::function<std::vector<sms::Contact>()> phoneBook,
               std::function<void()> openRecharge, QWidget* owner)
    : CBitmapDialog(kTemplateId, owner),
      service_(service),
      phoneBook_(std::move(phoneBook)),
      openRecharge_(std::move(openRecharge)),
      recipients_(new CXEditPrompt(this)),
      message_(new CXEditPrompt(this)),
      balanceLabel_(new CLabel(this)),
      counter_(new CLabel(this)),
      waiting_(new CLabel(this)),
      send_(new CPngButton(this)),
      hidden_(new CPngButton(this)),
      recharge_(new CPngButton(this)),
      list_(new QListWidget(this)),
      close_(new CGdipButton(this)) {
    MarkSessionWindow(*this);
    setWindowTitle(QString::fromUtf8("发短信"));
    service_.AddView(this);
}

// Unregisters before the page's members and base are destroyed, so the service stops calling into
// it.
SmsDlg::~SmsDlg() {
    service_.RemoveView(this);
}

BOOL SmsDlg::OnInitDialog() {
    service_.CheckUiThread();
    CBitmapDialog::OnInitDialog();
    dragAnywhere = TRUE;  // a click anywhere moves the window
    SetBitmap(252);
    // With no background picture, the size falls back to a dialog-unit rectangle mapped to pixels.
    resize(Background().isNull() ? MapDialogRect(QRect(0, 0, 390, 309)).size() : Background().size());
    regionFromBitmap = TRUE;
    keyColor = 255;
    UpdateWindowRegion();
    // The balance may arrive before the labels exist. OnBalance then only stores the amount, and
    // the label text set below shows it.
    service_.QueryBalance();

    auto* caption = new QLabel(QString::fromUtf8("发短信"), this);
    caption->setGeometry(12, 4, 200, 22);
    caption->setStyleSheet("color: white; font-weight: bold;");
    auto* to = new QLabel(QString::fromUtf8("收件人(可以群发，多个收件人用逗号隔开)"), this);
    to->setGeometry(20, 40, 360, 18);
    recipients_->CreateControl(this, 1029, QRect(20, 60, 360, 56));
    auto* body = new QLabel(QString::fromUtf8("请输入您要发送的短信内容："), this);
    body->setGeometry(20, 124, 360, 18);
    message_->CreateControl(this, 1030, QRect(20, 144, 360, 200));
    counter_->CreateControl(this, 1109, QRect(300, 348, 80, 18));
    waiting_->CreateControl(this, 1110, QRect(20, 348, 270, 18));
    list_->setGeometry(396, 40, 170, 350);
    list_->setSortingEnabled(true);
    balanceLabel_->CreateControl(this, 1108, QRect(20, 420, 330, 20));
    send_->CreateControl(this, 1, QRect(220, 370, 76, 30));
    hidden_->CreateControl(this, 2, QRect(20, 370, 76, 30), false);
    recharge_->CreateControl(this, 3, QRect(304, 370, 76, 30));

    // A recipient added before the page existed (see AddRecipient) goes into the box now, once.
    if (!pendingRecipient_.empty()) {
        recipients_->SetWindowText(pendingRecipient_);
        pendingRecipient_.clear();
    }
    recipients_->SetPromptText(kRecipientsPrompt);
    message_->promptColor = kPromptRed;
    message_->SetPromptText(kLegalPrompt);
    message_->Reset();
    // Dark text: the page's picture is light where these two labels sit.
    for (CLabel* label : {balanceLabel_, counter_, waiting_}) {
        label->SetFontName("宋体").SetFontSize(9).SetTransparent(TRUE);
        label->SetTextColor(0x503C28);
    }
    balanceLabel_->SetText(BalanceText());
    counter_->SetText("140/140");
    const ResourceModule& skin = SkinModule();
    send_->SetImages(3216, 3217, 3217, skin);
    hidden_->SetImages(3218, 3219, 3219, skin);
    recharge_->SetImages(3214, 3215, 3215, skin);
    send_->SetToolTipText("发送");
    recharge_->SetToolTipText("充值");
    FillPhoneBookList();
    // The double-clicked item is turned back into its current row, which OnListDoubleClick reads.
    QObject::connect(list_, &QListWidget::itemDoubleClicked, this,
                     [this](QListWidgetItem* item) { OnListDoubleClick(list_->row(item)); });
    QObject::connect(message_, &QPlainTextEdit::textChanged, this, [this] { OnMessageChanged(); });
    // The filter sees each key press in the recipients box before the box does; see eventFilter.
    recipients_->installEventFilter(this);
    for (CXEditPrompt* box : {recipients_, message_}) {
        box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // The page is a window of its own here, beside the main window: it needs a way to close.
    close_->CreateControl(this, 1004, QRect(width() - 36, 0, 35, 20));
    close_->LoadStdImage(3006, skin);
    // Set before the OnSmsWaiting call below, which returns early while initialised_ is false.
    initialised_ = true;
    OnSmsWaiting(service_.SmsWaiting());  // a page made while an SMS waits shows it too
    return TRUE;
}

void SmsDlg::FillPhoneBookList() {
    // The list is rebuilt from scratch on each call, and a null phoneBook_ leaves it empty.
    // Sorting is on, so rows follow their shown text, not the phone book's order.
    list_->clear();
    for (const sms::Contact& c : phoneBook_ ? phoneBook_() : std::vector<sms::Contact>{}) {
        auto* item = new QListWidgetItem(QString::fromStdString(sms::ListItemText(c)), list_);
        item->setData(kNameRole, QString::fromStdString(c.name));
        item->setData(kPhoneRole, QString::fromStdString(c.phone));
        item->setSizeHint(QSize(0, 20));
    }
}

void SmsDlg::showEvent(QShowEvent* event) {
    CBitmapDialog::showEvent(event);
    // The page is made at the first registration, often before the phone book has arrived.
    if (initialised_ && !event->spontaneous()) {
        FillPhoneBookList();
    }
}

void SmsDlg::AddRecipient(const std::string& text) {
    // Before the page is made, only the latest text is kept; OnInitDialog puts it into the box.
    if (!initialised_) {
        pendingRecipient_ = text;
        return;
    }
    const std::string current = recipients_->GetText();
    // Example: box "13800000000" and text "Li" give "13800000000,Li".
    recipients_->SetWindowText(current.empty() ? text : current + "," + text);
}

void SmsDlg::OnListDoubleClick(int row) {
    QListWidgetItem* item = list_->item(row);
    if (!item) {
        return;
    }
    // A name shown by exactly one row is added as the name, which OnSend resolves through the
    // phone book. When two rows share it, say two "Li", that row's own number is added instead.
    const QString name = item->data(kNameRole).toString();
    int sameName = 0;
    for (int i = 0; i < list_->count(); ++i) {
        sameName += list_->item(i)->data(kNameRole).toString() == name ? 1 : 0;
    }
    AddRecipient(sameName == 1 ? name.toStdString() : item->data(kPhoneRole).toString().toStdString());
}

bool SmsDlg::eventFilter(QObject* watched, QEvent* event) {
    // Only a typed comma in the recipients box is handled here; every other event goes to the base
    // class.
    if (watched == recipients_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->text() == ",") {
        // While the prompt shows, the box holds no user text to tidy.
        if (!recipients_->IsPromptShown()) {
            const QString text = recipients_->toPlainText();
            const std::size_t caret = ByteOffset(text, recipients_->textCursor().position());
            // The whole text is rewritten by NormaliseRecipients around the caret's byte offset,
            // and the caret then goes to the end.
            recipients_->SetWindowText(sms::NormaliseRecipients(text.toStdString(), caret));
            recipients_->moveCursor(QTextCursor::End);
        }
        return false;  // the typed comma then goes in at the end
    }
    return CBitmapDialog::eventFilter(watched, event);
}

void SmsDlg::OnMessageChanged() {
    // setPlainText below fires textChanged again; this flag keeps that inner call from running the
    // check a second time.
    if (limiting_) {
        return;
    }
    // The prompt is not a message, so the counter shows the full budget.
    if (message_->IsPromptShown()) {
        counter_->SetText("140/140");
        return;
    }
    const std::string text = message_->toPlainText().toStdString();
    const std::string limited = sms::LimitMessage(text);
    if (limited != text) {
        limiting_ = true;
        // The caret is clamped to the shortened text's length, so it stays inside the text after
        // setPlainText moves it.
        const int caret = std::min(message_->textCursor().position(),
                                   static_cast<int>(QString::fromStdString(limited).size()));
        message_->setPlainText(QString::fromStdString(limited));
        QTextCursor cursor = message_->textCursor();
        cursor.setPosition(caret);
        message_->setTextCursor(cursor);
        limiting_ = false;
    }
    counter_->SetText(sms::CounterText(limited));
}

void SmsDlg::OnSend() {
    service_.CheckUiThread();
    const std::string recipients = recipients_->GetText();
    const std::string message = message_->GetText();
    if (recipients.empty()) {
        ShowMessageBox("请输入对端号码!", kCaption, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (message.empty()) {
        ShowMessageBox("请输入短信内容!", kCaption, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Names are resolved against the phone book as it is now, not against the shown list. Contacts
    // that arrived after the list was filled therefore still match.
    const std::string resolved =
        sms::ResolveRecipientNames(recipients, phoneBook_ ? phoneBook_() : std::vector<sms::Contact>{});
    if (!sms::ValidateRecipients(resolved)) {
        ShowMessageBox("输入对端号码有误，请检查!", kCaption, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // While one waits, another press sends nothing (the service refuses it too).
    service_.SendSms(resolved, message);
}

void SmsDlg::OnSmsWaiting(bool waiting) {
    service_.CheckUiThread();
    if (!initialised_) {
        return;
    }
    // The send button stays off while an SMS waits for its reply, and the label says why.
    send_->EnableWindow(!waiting);
    waiting_->SetText(waiting ? kWaitingText : "");
}

BOOL SmsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Buttons report clicks as BN_CLICKED with their control id: 1 sends, 1004 hides the page and
    // 3 opens recharge. Any other id, button 2 included, goes to the base class.
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
            case 1:
                OnSend();
                return TRUE;
            case 1004:
                // The page is hidden, not destroyed, so the boxes keep their text for the next
                // show.
                ShowWindow(SW_HIDE);
                return TRUE;
            case 3:
                if (openRecharge_) {
                    openRecharge_();
                }
                return TRUE;
            default:
                break;
        }
    }
    return CBitmapDialog::OnCommand(wParam, lParam);
}

void SmsDlg::OnSmsSent(WebResult result, const std::string& errorText) {
    service_.CheckUiThread();
    if (!initialised_) {
        return;
    }
    // The boxes keep their texts unless the SMS went: the user may send them again.
    switch (result) {
        case WebResult::kRefused:
            // Only a refusal carries a text of its own; the other failures show fixed texts.
            ShowMessageBox(errorText, "发送失败", MB_OK | MB_ICONERROR);
            return;
        case WebResult::kNotSent:
            ShowMessageBox(kNotSentText, "发送失败", MB_OK | MB_ICONERROR);
            return;
        case WebResult::kUnknown:
            ShowMessageBox(kUnknownText, kUnknownCaption, MB_OK | MB_ICONWARNING);
            return;
        case WebResult::kDone:
            break;
    }
    // A sent message is charged: the service asked for the new balance.
    ShowMessageBox("恭喜，短消息成功发送到对端!", "发送成功", MB_OK | MB_ICONINFORMATION);
    // Each box is emptied and its prompt put back, as on a freshly made page.
    recipients_->clear();
    recipients_->SetPromptText(kRecipientsPrompt);
    recipients_->Reset();
    message_->clear();
    message_->SetPromptText(kLegalPrompt);
    message_->Reset();
    counter_->SetText("140/140");
}

void SmsDlg::OnBalance(const balance::Reading& balance) {
    service_.CheckUiThread();
    const std::string& amount = balance.principal;
    // An empty amount changes no prompt, but it still replaces the stored amount below.
    if (!amount.empty() && initialised_) {
        message_->promptColor = kPromptGrey;
        // Once an amount is known, the prompt turns grey and becomes the low-balance warning when
        // IsLow says so.
        message_->SetPromptText(balance.IsLow() ? kLowBalancePrompt : kLegalPrompt);
        // Only a box that shows its prompt is reset, so a message the user has typed is left
        // alone.
        if (message_->IsPromptShown()) {
            message_->Reset();
        }
    }
    balanceAmount_ = amount;
    if (!initialised_) {
        return;  // the label shows the amount when the page is made
    }
    balanceLabel_->SetText(BalanceText());
    Invalidate();
}

void SmsDlg::OnBalanceUnconfirmed(bool unconfirmed) {
    service_.CheckUiThread();
    // Stored even before the page is made, so the label text set in OnInitDialog already carries
    // the mark.
    balanceUnconfirmed_ = unconfirmed;
    if (initialised_) {
        balanceLabel_->SetText(BalanceText());
        Invalidate();
    }
}

std::string SmsDlg::BalanceText() const {
    // Example: amount "12.5", when confirmed, gives "您的账户余额为: 12.5元"; when unconfirmed,
    // kUnconfirmedMark follows it.
    return "您的账户余额为: " + balanceAmount_ + "元" +
           (balanceUnconfirmed_ ? balance::kUnconfirmedMark : "");
}
