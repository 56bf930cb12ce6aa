// The recharge dialog.
#include "account/RechargeDialog.h"

#include <QGroupBox>
#include <QPushButton>
#include <cstdlib>

#include "app/MessageBoxService.h"
#include "core/account/AccountService.h"
#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"

namespace {

constexpr const char* kCaption = "账户充值";

// The text is shown literally; the parent owns the label.
QLabel* Label(QWidget* parent, const char* text, const QRect& rect) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(rect);
    return label;
}

}  // namespace

// Controls are laid out in dialog units mapped to pixels. The close button is placed from width()
// after the resize above.
RechargeDialog::RechargeDialog(AccountService& service, QWidget* owner)
    : CExDialog(kTemplateId, owner),
      service_(service),
      list_(new QListWidget(this)),
      amount_(new QComboBox(this)),
      number_(new QLineEdit(this)),
      password_(new QLineEdit(this)),
      close_(new CGdipButton(this)) {
    MarkSessionWindow(*this);
    resize(MapDialogRect(QRect(0, 0, 379, 233)).size());
    Label(this, "我的账号:", MapDialogRect(QRect(12, 28, 40, 12)));
    account_ = Label(this, "", MapDialogRect(QRect(54, 25, 120, 16)));
    Label(this, "我的余额:", MapDialogRect(QRect(190, 28, 40, 12)));
    balance_ = Label(this, "", MapDialogRect(QRect(232, 25, 140, 16)));
    QFont big("Arial");
    big.setPointSize(16);
    account_->setFont(big);
    balance_->setFont(big);
    account_->setStyleSheet("color: rgb(0,0,255);");
    balance_->setStyleSheet("color: rgb(255,0,0);");
    list_->setGeometry(MapDialogRect(QRect(12, 48, 112, 176)));
    auto* group = new QGroupBox(QString::fromUtf8("账号充值"), this);
    group->setGeometry(MapDialogRect(QRect(130, 44, 240, 156)));
    // Lowered so the group box is drawn beneath the controls placed over it.
    group->lower();
    numberLabel_ = Label(this, "卡号:", MapDialogRect(QRect(140, 64, 30, 10)));
    number_->setGeometry(MapDialogRect(QRect(172, 62, 120, 13)));
    numberHint_ = Label(this, "16-18位", MapDialogRect(QRect(296, 64, 70, 10)));
    passwordLabel_ = Label(this, "密码:", MapDialogRect(QRect(140, 84, 30, 10)));
    password_->setGeometry(MapDialogRect(QRect(172, 82, 120, 13)));
    password_->setEchoMode(QLineEdit::Password);
    passwordHint_ = Label(this, "16-18位", MapDialogRect(QRect(296, 84, 70, 10)));
    amountLabel_ = Label(this, "金额:", MapDialogRect(QRect(140, 104, 30, 10)));
    amount_->setGeometry(MapDialogRect(QRect(172, 102, 60, 14)));
    yuan_ = Label(this, "元", MapDialogRect(QRect(236, 104, 12, 10)));
    warning_ = Label(this, "注意：所输金额必须与卡面金额一致。若由此带来的损失，本公司概不负责",
                     MapDialogRect(QRect(140, 122, 224, 20)));
    warning_->setWordWrap(true);
    remark_ = Label(this, "备注：", MapDialogRect(QRect(140, 144, 224, 52)));
    remark_->setWordWrap(true);
    remark_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The template places are saved after layout, so UpdateChannelView can put the controls back
    // after moving them for rows without card fields.
    amountLabelRect_ = amountLabel_->geometry();
    amountRect_ = amount_->geometry();
    yuanRect_ = yuan_->geometry();
    remarkRect_ = remark_->geometry();
    auto* recharge = new QPushButton(QString::fromUtf8("充值"), this);
    recharge->setObjectName("recharge_1066");
    recharge->setGeometry(MapDialogRect(QRect(250, 208, 54, 16)));
    QObject::connect(recharge, &QPushButton::clicked, this, [this] { OnRecharge(); });
    auto* closeButton = new QPushButton(QString::fromUtf8("关闭"), this);
    closeButton->setGeometry(MapDialogRect(QRect(312, 208, 54, 16)));
    QObject::connect(closeButton, &QPushButton::clicked, this, [this] { OnCancel(); });
    close_->CreateControl(this, 1004, QRect(width() - 36, 0, 35, 20));
    // Every selection change rebuilds the fields for the new row.
    QObject::connect(list_, &QListWidget::currentRowChanged, this, [this](int) { UpdateChannelView(); });
    service_.AddView(this);
}

RechargeDialog::~RechargeDialog() {
    // A recharge still under way finishes on the service's thread; its answer then finds no dialog.
    service_.RemoveView(this);
}

BOOL RechargeDialog::OnInitDialog() {
    service_.CheckUiThread();
    CExDialog::OnInitDialog();
    service_.QueryRechargeCardInfo();
    service_.QueryBalance();
    account_->setText(QString::fromStdString(service_.Account()));
    // Amounts are kept as text. OnRecharge sends the text for cards and its atoi value for the web
    // pages.
    for (const char* amount : {"30", "50", "100", "200", "300", "500"}) {
        amount_->addItem(amount);
    }
    amount_->setCurrentIndex(0);
    // AddRow appends to rows_ and to the list together, so a list row's index is its index in
    // rows_.
    AddRow("quilloBrindle充值卡(推荐)", recharge::Row::OwnCard);
    AddRow("移动充值卡(推荐)", recharge::Row::ChinaMobile);
    AddRow("网银充值(推荐)", recharge::Row::NetBank);
    AddRow("支付宝充值(推荐)", recharge::Row::Alipay);
    AddRow("联通充值卡", recharge::Row::ChinaUnicom);
    list_->setCurrentRow(0);
    // Called explicitly so the fields match row 0 whether or not setCurrentRow emitted a change.
    UpdateChannelView();
    title = QString::fromUtf8("账户充值");
    close_->LoadStdImage(3006, SkinModule());
    return TRUE;
}

void RechargeDialog::AddRow(const std::string& text, recharge::Row row,
                            const RechargeChannelRecord& channel) {
    // Fixed rows carry an empty channel record. Channel rows get a 28-pixel height, the others 24.
    rows_.push_back({row, channel});
    auto* item = new QListWidgetItem(QString::fromStdString(text), list_);
    item->setSizeHint(QSize(0, row == recharge::Row::Channel ? 28 : 24));
}

const RechargeDialog::RowData* RechargeDialog::SelectedRow() const {
    const int row = list_->currentRow();
    // Returns null for no selection (−1) and for any row beyond rows_.
    return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[static_cast<std::size_t>(row)] : nullptr;
}

void RechargeDialog::UpdateChannelView() {
    const RowData* row = SelectedRow();
    if (!row) {
        return;
    }
    // Card inputs are cleared on every change, so a number typed for one row is never sent under
    // another.
    number_->clear();
    password_->clear();
    const recharge::View view = recharge::ViewFor(row->row, &row->channel);
    for (QWidget* w : std::initializer_list<QWidget*>{numberLabel_, number_, numberHint_, passwordLabel_,
                                                      password_, passwordHint_, warning_}) {
        w->setVisible(view.cardFields);
    }
    numberHint_->setText(QString::fromStdString(view.numberHint));
    passwordHint_->setText(QString::fromStdString(view.passwordHint));
    remark_->setText(QString::fromStdString(view.remark));
    if (view.cardFields) {
        amountLabel_->setGeometry(amountLabelRect_);
        amount_->setGeometry(amountRect_);
        yuan_->setGeometry(yuanRect_);
        remark_->setGeometry(remarkRect_);
    } else {
        // The amount takes the card number's row, the remark the password's.
        amountLabel_->setGeometry(numberLabel_->geometry());
        // The amount box keeps its own size but moves to number_'s top-left corner.
        amount_->setGeometry(QRect(number_->geometry().topLeft(), amountRect_.size()));
        // "元" keeps its distance from the amount box.
        yuan_->setGeometry(yuanRect_.translated(amount_->geometry().topLeft() - amountRect_.topLeft()));
        const QRect place = passwordLabel_->geometry();
        // The remark grows 100 pixels wider and 6 taller than the password label's place.
        remark_->setGeometry(QRect(place.left(), place.top(), place.width() + 100, place.height() + 6));
    }
    update();
}

void RechargeDialog::OnRecharge() {
    service_.CheckUiThread();
    const RowData* row = SelectedRow();
    // busy_ blocks a second submission while one awaits its answer.
    if (!row || busy_) {
        return;
    }
    const std::string amount = amount_->currentText().toStdString();
    // Net-bank and Alipay ignore the card fields and open a page for the whole-number amount;
    // "100" gives 100.
    if (row->row == recharge::Row::NetBank) {
        service_.OpenWebRechargePage(std::atoi(amount.c_str()));
        return;
    }
    if (row->row == recharge::Row::Alipay) {
        service_.OpenZfbRechargePage(std::atoi(amount.c_str()));
        return;
    }
    const std::string number = number_->text().toStdString();
    const std::string password = password_->text().toStdString();
    if (number.empty() || password.empty()) {
        return;
    }
    // The view is rebuilt to check the number and password against the row's rules. A failure
    // shows the same message as a refused recharge, and nothing is sent.
    const recharge::View view = recharge::ViewFor(row->row, &row->channel);
    if (!recharge::IsAcceptableCardValue(number, view.number) ||
        !recharge::IsAcceptableCardValue(password, view.password)) {
        ShowMessageBox(kFailed, kCaption, MB_OK | MB_ICONERROR);
        return;
    }
    // Busy and disabled are set before sending. OnRechargeDone is the one place that reverses
    // both.
    busy_ = true;
    setEnabled(false);
    AccountService::CardRecharge request;
    request.cardKind = recharge::CardKind(row->row);
    request.channel = row->channel;
    request.cardNumber = number;
    request.cardPassword = password;
    request.amount = amount;
    service_.Recharge(*this, request);
}

void RechargeDialog::OnRechargeDone(WebResult result) {
    service_.CheckUiThread();
    busy_ = false;
    setEnabled(true);
    // kUnknown only warns, because the card may have been charged without an answer arriving.
    switch (result) {
        case WebResult::kDone:
            ShowMessageBox(kSubmitted, kCaption, MB_OK | MB_ICONINFORMATION);
            break;
        case WebResult::kRefused:
            ShowMessageBox(kFailed, kCaption, MB_OK | MB_ICONERROR);
            break;
        case WebResult::kNotSent:
            ShowMessageBox(kNotSent, kCaption, MB_OK | MB_ICONERROR);
            break;
        case WebResult::kUnknown:
            ShowMessageBox(kUnknown, kCaption, MB_OK | MB_ICONWARNING);
            break;
    }
}

void RechargeDialog::OnCancel() {
    if (!busy_) {
        // While busy, closing is ignored, so the dialog waits for its answer.
        CExDialog::OnCancel();
    }
}

BOOL RechargeDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The bitmap close button (1004) goes through OnCancel, so the busy rule holds for it too.
    if (LOWORD(wParam) == 1004 && HIWORD(wParam) == BN_CLICKED) {
        OnCancel();
        return TRUE;
    }
    return CExDialog::OnCommand(wParam, lParam);
}

void RechargeDialog::OnBalance(const balance::Reading& balance) {
    service_.CheckUiThread();
    // Only the principal amount is kept. The unconfirmed mark may come before or after it.
    balanceAmount_ = balance.principal;
    balanceKnown_ = true;
    ShowBalance();
}

void RechargeDialog::OnBalanceUnconfirmed(bool unconfirmed) {
    service_.CheckUiThread();
    balanceUnconfirmed_ = unconfirmed;
    // Before any balance is known, only the flag is stored; OnBalance shows it later.
    if (balanceKnown_) {
        ShowBalance();
    }
}

void RechargeDialog::ShowBalance() {
    // For example, "12.50 元", followed by the mark while the balance is unconfirmed.
    balance_->setText(QString::fromStdString(balanceAmount_ + " 元" +
                                             (balanceUnconfirmed_ ? balance::kUnconfirmedMark : "")));
}

void RechargeDialog::OnRechargeChannels(const std::vector<RechargeChannelRecord>& channels) {
    service_.CheckUiThread();
    // Each listable channel becomes a row after the existing ones. Unlistable channels are skipped
    // and add nothing to rows_.
    for (const RechargeChannelRecord& channel : channels) {
        if (recharge::IsListable(channel)) {
            AddRow(channel.name, recharge::Row::Channel, channel);
        }
    }
}
