// The phone book page: its commands.
#include "phonebook/ContactPanel.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QUrl>
#include <algorithm>

#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "core/phonebook/ContactRequests.h"
#include "phonebook/model/ContactFiles.h"
#include "ui/FileDialogService.h"
#include "ui/LinkOpener.h"
#include "ui/MenuResource.h"
#include "ui/ResourceModule.h"
#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"
#include "ui/UiThread.h"

// Only the child objects are made here. Their windows are created in OnInitDialog.
ContactPanel::ContactPanel(ContactRequests& requests, ContactActions actions, QWidget* parent)
    : CBitmapDialog(kTemplateId, parent), requests_(requests), actions_(std::move(actions)) {
    // The page stays in the main window, but what it opens (the contact dialog, the file dialogs,
    // the import's progress, its boxes) acts for the session.
    MarkSessionWindow(*this);
    actions_.modifySelected = [this] { OnModify(); };
    if (!actions_.openUrl) {
        actions_.openUrl = [](const std::string& url) { OpenLink(QUrl(QString::fromStdString(url))); };
    }
    if (!actions_.sendSms) {
        actions_.sendSms = [](const std::string&) {
            LogInfo("ContactPanel::OnSendSms()", "No SMS page yet.");
        };
    }
    groups_ = new CContGrpWnd(requests_, actions_);
    groups_->setParent(this);
    newButton_ = new CPngButton(this);
    waiting_ = new CLabel(this);
    groups_->onChangesWaiting = [this](bool waiting) { waiting_->SetText(waiting ? kWaitingText : ""); };
    runContactDialog = [](NewContactDlg& dialog) { return dialog.DoModal(); };
    runQQMailWizard = [](CImportQQContact& wizard) { return wizard.DoModal(); };
    // The worker's contacts go to requests_.AddContacts. Its work for the UI thread goes through
    // postToUi, and that work is dropped while postToUi is still empty, before
    // ConnectToMainWindow.
    addressBook_ = std::make_unique<VCardImportWorker>(
        [this](const std::vector<ContactGroupRecord>& groups) { requests_.AddContacts(groups); },
        [this](std::function<void()> work) {
            if (postToUi) {
                postToUi(std::move(work));
            }
        });
    addressBook_->SetListener(
        [this](int done, int total, bool finished) { OnImportProgress(done, total, finished); });
}

ContactPanel::~ContactPanel() {
    addressBook_->Stop();
    // The dial panel's hooks capture this, so they are emptied before the panel goes away.
    if (hooks_) {
        hooks_->isNumberInPhoneBook = nullptr;
        hooks_->addContact = nullptr;
    }
}

void ContactPanel::ConnectToMainWindow(DialPanelHooks& hooks, std::function<std::string()> account,
                                       std::function<void(std::function<void()>)> post) {
    hooks_ = &hooks;
    hooks.isNumberInPhoneBook = [this](const std::string& number) {
        return Model().IsNumberInPhoneBook(number);
    };
    hooks.addContact = [this](const std::string& number) {
        // A number added from the dial panel always goes into the default group.
        AddContact(number, Model().FindGroupById(ContactGroupModel::kDefaultGroupId)->name);
    };
    userName = std::move(account);
    postToUi = std::move(post);
}

BOOL ContactPanel::OnInitDialog() {
    CBitmapDialog::OnInitDialog();
    SetBitmap(183);
    resize(MapDialogRect(QRect(0, 0, 170, 257)).size());
    groups_->Create(this, MapDialogRect(QRect(4, 6, 163, 225)));
    newButton_->CreateControl(this, kNewButtonId, MapDialogRect(QRect(125, 232, 43, 17)));
    newButton_->SetImages(3151, 3152, 3152, SkinModule());
    newButton_->SetToolTipText("新建联系人");
    waiting_->CreateControl(this, kWaitingLabelId, MapDialogRect(QRect(4, 232, 118, 17)));
    waiting_->SetFontName("宋体").SetFontSize(9).SetTransparent(TRUE);
    waiting_->SetTextColor(0x503C28);
    // This applies the bottom-anchored layout straight away. resizeEvent repeats it on every later
    // size change.
    LayoutChildren();
    return TRUE;
}

void ContactPanel::LayoutChildren() {
    // The template's places, kept at the bottom and sides when the host gives the page another size.
    const QRect list = MapDialogRect(QRect(4, 6, 163, 225));
    const QRect button = MapDialogRect(QRect(125, 232, 43, 17));
    // gap is the space between the list's last row and the button's top. In dialog units that is
    // 232 − 230 = 2, since QRect::bottom is top + height − 1.
    const int gap = button.top() - list.bottom();
    // The button keeps its distance from the right edge: 170 − 125 = 45 units, mapped. It sits 4
    // pixels above the bottom, so at the template's own width it lands on its template x.
    const QRect buttonAt(width() - (MapDialogRect(QRect(0, 0, 170, 257)).width() - button.left()),
                         height() - button.height() - 4, button.width(), button.height());
    newButton_->MoveWindow(buttonAt);
    // The waiting label runs from the list's left edge to 4 pixels before the button. When the
    // page is so narrow that this goes negative, the width is clamped to 0.
    waiting_->MoveWindow(QRect(list.left(), buttonAt.top(), std::max(0, buttonAt.left() - 4 - list.left()),
                               buttonAt.height()));
    // The list keeps equal side margins and ends gap pixels above the button's top, so it takes
    // all the height the host adds.
    groups_->MoveWindow(
        QRect(list.left(), list.top(), width() - 2 * list.left(), buttonAt.top() - gap - list.top()));
}

void ContactPanel::resizeEvent(QResizeEvent* event) {
    CBitmapDialog::resizeEvent(event);
    LayoutChildren();
}

void ContactPanel::OnEraseBkgnd(QPainter& dc) {
    CBitmapDialog::OnEraseBkgnd(dc);
    // The parent picture is handed to the children only once the page's bitmap is loaded.
    if (!Background().isNull()) {
        groups_->CaptureParentBackground(BackgroundPixmap());
        newButton_->CaptureParentBackground(BackgroundPixmap());
    }
}

BOOL ContactPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kNewButtonId && HIWORD(wParam) == BN_CLICKED) {
        // The button adds to the current group, or to the default group when no group is current.
        ContactGroupItem* current = Model().current;
        AddContact({},
                   current ? current->name : Model().FindGroupById(ContactGroupModel::kDefaultGroupId)->name);
        return TRUE;
    }
    return CBitmapDialog::OnCommand(wParam, lParam);
}

void ContactPanel::contextMenuEvent(QContextMenuEvent* event) {
    const std::optional<MenuItem> menu = LoadMenuResource(184);
    // When resource 184 is missing or has no submenu, no menu is shown. Otherwise its first
    // submenu is the popup.
    if (!menu || menu->children.empty()) {
        return;
    }
    QMenu* popup = BuildMenu(menu->children.front(), this, [this](int id) { RunCommand(id); });
    const ContactMenuState state = MenuState();
    // Only the popup's own actions are matched by the command id kept in their data. Every other
    // command stays enabled.
    for (QAction* action : popup->actions()) {
        const int id = action->data().toInt();
        if (id == kCallCommand || id == kSmsCommand) {
            action->setEnabled(state.call);
        } else if (id == kModifyCommand || id == kDeleteCommand) {
            action->setEnabled(state.modify);
        } else if (id == kNewCommand) {
            action->setEnabled(state.newContact);
        }
    }
    // The popup deletes itself when it closes, so nothing here keeps it.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->popup(event->globalPos());
}

void ContactPanel::AddContact(const std::string& number, const std::string& groupName) {
    CheckUiThread("ContactPanel::AddContact");
    NewContactDlg dialog(Model(), this);
    dialog.mode = NewContactDlg::kAdd;
    dialog.initialGroupName = groupName;
    dialog.initialNumber = number;
    // A cancelled dialog, or one without a new record or a chosen group, sends nothing.
    if (runContactDialog(dialog) != IDOK || !dialog.newRecord || !dialog.chosenGroup) {
        return;
    }
    ContactGroupRecord group;
    group.grpid = dialog.chosenGroup->id;
    group.cons = {*dialog.newRecord};
    requests_.AddContacts({group});
}

void ContactPanel::RunCommand(int id) {
    CheckUiThread("ContactPanel::RunCommand");
    // The selected row is read once. Only call and SMS use it, as hot-spots 1 and 2 of
    // ActOnHotSpot.
    ContactItem* row = Model().SelectedContact();
    switch (id) {
        case kCallCommand:
            if (row) {
                groups_->ActOnHotSpot(*row, 1);
            }
            return;
        case kSmsCommand:
            if (row) {
                groups_->ActOnHotSpot(*row, 2);
            }
            return;
        case kNewCommand:
            // Unlike the button, the menu's New command does nothing when no group is current.
            if (Model().current) {
                AddContact({}, Model().current->name);
            }
            return;
        case kModifyCommand:
            OnModify();
            return;
        case kDeleteCommand:
            OnDelete();
            return;
        case kExportCommand:
            OnExport();
            return;
        case kImportLocalCommand:
            OnImport(false);
            return;
        case kImportQQMailCommand:
            OnImport(true);
            return;
        case kImportOutlookCommand:
            OnImportVCards(false);
            return;
        case kImportOutlookExpressCommand:
            OnImportVCards(true);
            return;
        default:
            return;
    }
}

void ContactPanel::OnModify() {
    ContactItem* row = Model().SelectedContact();
    if (!row) {
        return;
    }
    // The dialog edits a copy: while it is open the phone book may be loaded again from the back
    // end, and the row replaced. The edit then lands on the contact's row of that moment.
    ContactRecord edited = row->record;
    NewContactDlg dialog(Model(), this);
    dialog.mode = NewContactDlg::kModify;
    dialog.record = &edited;
    if (runContactDialog(dialog) != IDOK) {
        return;
    }
    ContactGroupItem* group = nullptr;
    // The contact is looked up again by id after the dialog. If its row is still there, it is
    // updated in place.
    ContactItem* now = Model().FindContact(edited.id, &group);
    if (!now) {
        // If the row is gone, the change is filed under the current group, and with grpid 0 when
        // there is none.
        group = Model().current;
    } else {
        now->record = edited;
    }
    ContactGroupRecord change;
    change.grpid = group ? group->id : 0;
    change.cons = {edited};
    requests_.ModifyContacts({change});
    // Only a repaint is asked for here; the back end's answer arrives separately.
    groups_->update();
}

void ContactPanel::OnDelete() {
    ContactItem* row = Model().SelectedContact();
    if (!row) {
        return;
    }
    // What the user was asked about, whatever happens to the rows while the box is open.
    const ContactRecord asked = row->record;
    if (ShowMessageBox("真的要删除该用户吗: " + asked.name + "？", "用户删除", MB_YESNO | MB_ICONQUESTION) !=
        IDYES) {
        return;
    }
    ContactGroupRecord group;
    group.cons = {asked};
    // The delete request goes out first. The lines after it only make the local selection point at
    // the deleted contact, so RemoveSelectedContact removes the right row.
    requests_.DeleteContacts({group});
    const ContactItem* selected = Model().SelectedContact();
    if (!selected || selected->record.id != asked.id) {
        // The rows were loaded again while the box was open: the contact's row of this moment.
        ContactGroupItem* holder = nullptr;
        ContactItem* now = Model().FindContact(asked.id, &holder);
        // When the contact's row can no longer be found, the request still stands but no local row
        // is removed.
        if (!now || !holder) {
            return;
        }
        Model().SelectGroup(holder);
        // The holder's old selection is cleared before the row is marked, so only one row in the
        // group is selected.
        holder->ClearSelection();
        holder->selected = now;
        now->selected = true;
    }
    groups_->RemoveSelectedContact();
}

namespace {

constexpr const char* kCsvFilter = "CSV Files (*.csv);;All Files (*)";
constexpr const char* kVCardFilter = "vCard 文件 (*.vcf);;所有文件 (*)";

}  // namespace

void ContactPanel::OnExport() {
    // The suggested file name comes from the account name that ConnectToMainWindow supplied, and
    // is empty before that.
    const std::optional<std::string> path =
        QuilloSaveFileName(GetSafeHwnd(), {"导出通讯录", ExportFileName(userName()), kCsvFilter});
    if (path) {
        ExportContacts(Model(), *path);
    }
}

void ContactPanel::OnImport(bool qqMail) {
    // Both the QQ-mail and the local CSV imports send their contacts through this one request.
    const AddContactsRequest add = [this](const std::vector<ContactGroupRecord>& groups) {
        requests_.AddContacts(groups);
    };
    if (qqMail) {
        CImportQQContact wizard(this);
        if (runQQMailWizard(wizard) == IDOK) {
            // The wizard's path is passed as it is, so it is empty when Browse was never used.
            ImportQQMailContacts(wizard.GetFilePath(), add, KnownContacts(Model()));
        }
        return;
    }
    const std::optional<std::string> path =
        QuilloOpenFileName(GetSafeHwnd(), {"从本地导入", ExportFileName(userName()), kCsvFilter});
    if (path) {
        ImportLocalContacts(*path, add, KnownContacts(Model()));
    }
}

void ContactPanel::OnImportVCards(bool outlookExpress) {
    const std::optional<std::string> path = QuilloOpenFileName(
        GetSafeHwnd(), {outlookExpress ? "从OutLook Express导入" : "从Outlook导入", "", kVCardFilter});
    if (!path) {
        return;
    }
    // Both address-book imports read on the worker: a large or hostile file never stops the window.
    addressBook_->Start(*path, KnownContacts(Model()),
                        outlookExpress ? AddressBook::kOutlookExpress : AddressBook::kOutlook);
    // One progress dialog is kept and reused for later imports until it is finished or cancelled.
    if (!progress_) {
        progress_ = new QProgressDialog(this);
        progress_->setWindowTitle("导入联系人");
        progress_->setCancelButtonText("取消");
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
        progress_->setMinimumDuration(300);  // a small file ends before it shows
        connect(progress_, &QProgressDialog::canceled, this, [this] { CancelImport(); });
    }
    progress_->setLabelText("正在读取名片……");
    // A 0–0 range shows Qt's busy indicator until the first progress report sets a real range.
    progress_->setRange(0, 0);
    progress_->setValue(0);
}

void ContactPanel::CancelImport() {
    addressBook_->Cancel();
    // progress_ is a QPointer, so it is already null when the dialog was deleted elsewhere. A
    // cancel then only stops the worker.
    if (progress_) {
        // Hidden now (and its timer that would show it stopped): the deletion waits for the event
        // loop, which may be a box's that the session's end is closing.
        progress_->cancel();
        progress_->hide();
        progress_->deleteLater();
        progress_ = nullptr;
    }
}

void ContactPanel::OnImportProgress(int done, int total, bool finished) {
    // Reports that come after a cancel find progress_ null and are ignored.
    if (!progress_) {
        return;
    }
    // The finished report closes the dialog and sets progress_ to null, so the next import creates
    // a new one.
    if (finished) {
        progress_->deleteLater();
        progress_ = nullptr;
        return;
    }
    // For example, done 3 and total 10 fill three tenths of the bar and show "3 / 10" in the
    // label.
    progress_->setRange(0, total);
    progress_->setValue(done);
    progress_->setLabelText(QString("正在读取名片：%1 / %2").arg(done).arg(total));
}
