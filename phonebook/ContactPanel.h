// The phone book page of the main window (child dialog 153): the phone book window over the
// place of static 1046, the new-contact button 1095 and the context menu with its commands.
#pragma once

#include <functional>
#include <memory>

#include <QPointer>
#include <QProgressDialog>

#include "core/dial/DialPanelHooks.h"
#include "phonebook/CContGrpWnd.h"
#include "phonebook/CImportQQContact.h"
#include "phonebook/NewContactDlg.h"
#include "phonebook/model/VCardImport.h"
#include "ui/CBitmapDialog.h"
#include "ui/CLabel.h"
#include "ui/CPngButton.h"

class ContactRequests;

class ContactPanel : public CBitmapDialog {
public:
    static constexpr UINT kTemplateId = 153;
    // Under the list while a change sent to the back end waits for its answer.
    static constexpr const char* kWaitingText = "正在保存修改，请稍候……";
    enum {
        kNewButtonId = 1095,
        kWaitingLabelId = 1096,
        kCallCommand = 32794,
        kSmsCommand = 32785,
        kNewCommand = 32795,
        kNoCommand = 32796,
        kModifyCommand = 32797,
        kDeleteCommand = 32798,
        // The main menu's phone-book file commands.
        kExportCommand = 32784,
        kImportLocalCommand = 32815,
        kImportQQMailCommand = 32817,
        kImportOutlookCommand = 32806,
        kImportOutlookExpressCommand = 32813,
    };

    // actions.modifySelected is the panel's own modify command; an action not given opens mail
    // with the desktop's handler (openUrl) or does nothing (SMS: no SMS page yet).
    ContactPanel(ContactRequests& requests, ContactActions actions, QWidget* parent = nullptr);
    ~ContactPanel() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

    CContGrpWnd& GroupWindow() { return *groups_; }
    ContactGroupModel& Model() { return groups_->Model(); }

    // The main window's wiring: fills the dial panel's phone-book hooks (cleared again when the panel
    // goes), the account name of the export and the way to the UI thread.
    void ConnectToMainWindow(DialPanelHooks& hooks, std::function<std::string()> account,
                             std::function<void(std::function<void()>)> post);

    // The contact dialog in add mode with a number filled in; the new contact goes to the back end
    // (the dial panel's and the offer strip's "add to phone book").
    void AddContact(const std::string& number, const std::string& groupName);
    // The commands of the menu and the button.
    void RunCommand(int id);
    // Which menu commands are enabled now.
    ContactMenuState MenuState() const { return groups_->Model().MenuState(); }
    // The line under the list: kWaitingText while a change waits, else empty.
    std::string WaitingText() const { return waiting_->GetWindowText(); }

    // The account name in the default export file name.
    std::function<std::string()> userName = [] { return std::string(); };
    // Hands a closure to the UI thread (the core's mailbox); the address-book worker's boxes go
    // through it.
    std::function<void(std::function<void()>)> postToUi;
    VCardImportWorker& AddressBookImport() { return *addressBook_; }
    QProgressDialog* ImportProgress() const { return progress_; }
    // Stops a running address-book import before it sends its contacts (取消 in its progress
    // dialog, or the session it was started in ended) and closes the progress dialog.
    void CancelImport();
    // How the contact dialog and the QQ-mail wizard are run: DoModal by default; tests fill them in.
    std::function<INT_PTR(NewContactDlg&)> runContactDialog;
    std::function<INT_PTR(CImportQQContact&)> runQQMailWizard;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnEraseBkgnd(QPainter& dc) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutChildren();
    void OnModify();
    void OnDelete();
    void OnExport();
    void OnImport(bool qqMail);
    void OnImportVCards(bool outlookExpress);
    void OnImportProgress(int done, int total, bool finished);

    ContactRequests& requests_;
    ContactActions actions_;
    CContGrpWnd* groups_;
    CPngButton* newButton_;
    CLabel* waiting_;
    std::unique_ptr<VCardImportWorker> addressBook_;
    // Shown while an address-book import reads its file; 取消 stops the import.
    QPointer<QProgressDialog> progress_;
    DialPanelHooks* hooks_ = nullptr;
};
