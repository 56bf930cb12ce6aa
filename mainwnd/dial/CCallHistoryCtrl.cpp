// The list of recently dialed numbers.
#include "mainwnd/dial/CCallHistoryCtrl.h"

#include <QShowEvent>

CCallHistoryCtrl::CCallHistoryCtrl(CallHistory& history, QWidget* parent)
    : CBitmapDialog(kTemplateId, parent), history_(history), list_(new QListWidget(this)) {
    // The store is loaded once here and saved once in the destructor; each show refills the list
    // from what is in memory.
    history_.Load();
    // With sorting on, the list orders items by text whatever order Refill adds them in; e.g.
    // "138" comes before "2".
    list_->setSortingEnabled(true);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setFrameShape(QFrame::NoFrame);
    // A double click goes through OnOK, so it acts only when an item is both current and selected.
    QObject::connect(list_, &QListWidget::itemDoubleClicked, list_, [this](QListWidgetItem*) { OnOK(); });
}

CCallHistoryCtrl::~CCallHistoryCtrl() {
    history_.Save();
}

BOOL CCallHistoryCtrl::OnInitDialog() {
    CBitmapDialog::OnInitDialog();
    SetBitmap(191);
    resize(Background().isNull() ? QSize(180, 50) : Background().size());
    // The picture's rounded corners are the window's.
    regionFromBitmap = TRUE;
    keyColor = 255;
    UpdateWindowRegion();
    // The list's rectangle is clipped to the dialog's, so a background smaller than the mapped
    // rectangle never lets the list spill past it.
    list_->setGeometry(MapDialogRect(QRect(1, 0, 117, 31)).intersected(rect()));
    return TRUE;
}

void CCallHistoryCtrl::Refill() {
    list_->clear();
    for (const CallRecord& r : history_.Records()) {
        list_->addItem(QString::fromStdString(r.number));
    }
}

void CCallHistoryCtrl::showEvent(QShowEvent* event) {
    CBitmapDialog::showEvent(event);
    Refill();
}

void CCallHistoryCtrl::OnOK() {
    QListWidgetItem* item = list_->currentItem();
    // Without a selected current item nothing happens and the list stays open.
    if (!item || !item->isSelected()) {
        return;
    }
    // Without a CDialog parent or its control 1029 the number goes nowhere, but the list still
    // hides.
    if (CWnd* parent = GetParent()) {
        if (auto* dialog = dynamic_cast<CDialog*>(parent)) {
            if (CWnd* box = dialog->GetDlgItem(1029)) {
                box->SetWindowText(item->text().toStdString());
            }
        }
    }
    ShowWindow(SW_HIDE);
}
