/*
 * Builds the IM page and routes its user actions to the IM service and its model. OnInitDialog
 * creates the buttons, the hidden command box and the contact tree, and wires the tree's and the
 * suggestions' callbacks to the model or the service. OnCommand maps the two buttons, and OnTimer
 * forwards window timers to the service. The contact menu is built from a menu resource and runs
 * modally; the chosen command acts only after the contact is looked up again. The remaining
 * methods serve the service: message boxes under the IM caption, and modal friend dialogs whose
 * values come back as optionals, nullopt on cancel.
 */
#include "im/panel/CIMpanel.h"

#include "ui/ShowWithoutFocus.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <memory>
#include <optional>

#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "im/panel/FriendDialogs.h"
#include "ui/DockedWindows.h"
#include "ui/MenuResource.h"
#include "ui/SharedResources.h"
#include "ui/UiThread.h"

namespace {
constexpr const char* kImCaption = "IM提示";
// The contact tree's context menu ("IM_MENU") and its commands.
constexpr int kContactMenuId = 245;
// These ids are matched against each menu action's data in ShowContactMenu.
constexpr int kSendMessageCommand = 32816;
constexpr int kViewProfileCommand = 32830;
constexpr int kDeleteFriendCommand = 32817;
constexpr int kRemarkNameCommand = 32836;
constexpr int kAddFriendCommand = 32838;
}  // namespace

CIMpanel::CIMpanel(IMService& im) : CBitmapDialog(241), im_(im) {}

CIMpanel::~CIMpanel() = default;

BOOL CIMpanel::OnInitDialog() {
    CBitmapDialog::OnInitDialog();
    SetBitmap(183);
    resize(270, 340);
    addButton_.CreateControl(this, 1154, QRect(10, 6, 70, 24));
    addButton_.SetImages(3152, 3151, 3151, SkinModule());
    addButton_.SetToolTipText("添加好友");
    searchButton_.CreateControl(this, 1160, QRect(86, 6, 70, 24));
    searchButton_.SetImages(3220, 3221, 3221, SkinModule());
    searchButton_.SetToolTipText("查找好友");
    commandBox_.setParent(this);
    commandBox_.setGeometry(160, 6, 100, 22);
    commandBox_.hide();
    // Enter runs the box's text as a debug command. The text is cleared only when RunDebugCommand
    // returns true, so a rejected command stays for editing.
    QObject::connect(&commandBox_, &QLineEdit::returnPressed, this, [this] {
        if (Model().RunDebugCommand(commandBox_.text().toStdString())) {
            commandBox_.clear();
        }
    });
    treeWnd_.Create(QRect(6, 36, 258, 298), this);
    treeWnd_.onOpenChat = [this](IMContact& contact) { Model().OpenChat(contact); };
    treeWnd_.onContextMenu = [this](IMContact& contact, const QPoint& global) {
        ShowContactMenu(contact.id, global);
    };
    // A chat from a suggestion goes through the service by number, while adding a friend goes
    // through the model.
    suggestions_.ListWindow().onChat = [this](const std::string& imNumber) { im_.OpenChatWith(imNumber); };
    suggestions_.ListWindow().onAdd = [this](const std::string& imNumber) { Model().AddFriend(imNumber); };
    return TRUE;
}

void CIMpanel::SetFriendCandidates(const std::vector<IMContact>& candidates) {
    suggestions_.SetCandidates(candidates);
}

void CIMpanel::ShowSuggestions() {
    CheckUiThread("CIMpanel::ShowSuggestions");
    // With no rows there is nothing to show, and the dialog stays as it is.
    if (suggestions_.List().Rows().empty()) {
        return;
    }
    suggestions_.EnsureInitialised();
    // It opens by itself after the connect: in front of the main window but beside where it is
    // now, clear of it and of a chat or a dialog the user has open, without taking the keyboard;
    // it goes to the tray with the main window.
    if (DockedWindows* docks = DockedWindows::Of(window())) {
        // The docked path places the dialog itself; centring on the screen is only the fallback.
        docks->ShowBeside(suggestions_, false, window());
        return;
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres the dialog on the screen's available area. For example, a centre at (960,520)
        // and a 480x360 dialog whose rect centre is (239,179) move it to (721,341).
        suggestions_.move(screen->availableGeometry().center() - suggestions_.rect().center());
    }
    ShowWithoutFocus(suggestions_, window(), window());
}

void CIMpanel::OnTimer(UINT_PTR id) {
    // Window timer ids are the service's own ids, cast back to int.
    im_.OnTimer(static_cast<int>(id));
}

BOOL CIMpanel::OnCommand(WPARAM wParam, LPARAM) {
    CheckUiThread("CIMpanel::OnCommand");
    switch (LOWORD(wParam)) {
        // 1154 is the add button and 1160 the search button. Other commands return FALSE to the
        // base dialog.
        case 1154:
            Model().OnAddFriend();
            return TRUE;
        case 1160:
            im_.ShowSearch();
            return TRUE;
        default:
            return FALSE;
    }
}

void CIMpanel::ShowContactMenu(const std::string& imNumber, const QPoint& global) {
    CheckUiThread("CIMpanel::ShowContactMenu");
    IMPanelModel& model = Model();
    // A number with no contact in the model shows no menu.
    IMContact* contact = model.FindContact(imNumber);
    if (!contact) {
        return;
    }
    const std::optional<MenuItem> resource = LoadMenuResource(kContactMenuId);
    if (!resource || resource->children.empty()) {
        LogError("CIMpanel::ShowContactMenu()", "the contact menu resource 245 is missing");
        return;
    }
    int chosen = 0;
    const std::unique_ptr<QMenu> menu(
        BuildMenu(resource->children.front(), this, [&chosen](int id) { chosen = id; }));
    // Only the remark-name and add-friend items depend on the contact's state; all other items
    // keep the state BuildMenu gave them.
    const IMMenuState state = IMPanelModel::MenuState(*contact);
    for (QAction* action : menu->actions()) {
        // Each action's data holds its command id.
        const int id = action->data().toInt();
        if (id == kRemarkNameCommand) {
            action->setEnabled(state.remarkEnabled);
        } else if (id == kAddFriendCommand) {
            action->setEnabled(state.addFriendEnabled);
        }
    }
    menu->exec(global);
    // The menu ran an event loop: the contact may have gone meanwhile.
    contact = model.FindContact(imNumber);
    if (!contact) {
        return;
    }
    switch (chosen) {
        case kSendMessageCommand:
            model.OpenChat(*contact);
            break;
        case kViewProfileCommand: {
            // View Profile prefers the focused group's selected row, and uses the right-clicked
            // contact when no row is selected.
            const IMContactGroup* focus = Tree().FocusGroup();
            const std::string selected =
                focus && focus->selectedRow ? focus->selectedRow->contact->id : std::string(imNumber);
            model.OnViewProfileCmd(selected);
            break;
        }
        case kDeleteFriendCommand:
            model.OnDeleteFriendCmd(*contact);
            break;
        case kRemarkNameCommand:
            model.OnRemarkNameCmd(*contact);
            break;
        case kAddFriendCommand:
            model.OnAddFriendCmd(*contact);
            break;
        default:
            break;
    }
}

void CIMpanel::SetOnline(bool online) {
    treeWnd_.SetOnline(online);
}

void CIMpanel::Redraw() {
    treeWnd_.update();
}

void CIMpanel::Inform(const std::string& text) {
    ShowMessageBox(text, kImCaption, MB_OK | MB_ICONINFORMATION);
}

bool CIMpanel::Ask(const std::string& text) {
    // True only when the user answers Yes; closing the box counts as No.
    return ShowMessageBox(text, kImCaption, MB_YESNO | MB_ICONINFORMATION) == IDYES;
}

void CIMpanel::Announce(const std::string& text) {
    ShowNoticeBox(text, kImCaption, MB_OK | MB_ICONINFORMATION);
}

bool CIMpanel::RunRequestDialog(const std::string& imNumber, const std::string& requestText) {
    CIMRequestDlg dialog(imNumber, requestText, this);
    // True only when the dialog ends with IDOK.
    return dialog.DoModal() == IDOK;
}

std::optional<AcceptValues> CIMpanel::RunAcceptDialog(const std::string& imNumber,
                                                      const std::vector<std::string>& groups) {
    CIMDealRequestDlg dialog(
        imNumber, groups, [this](const std::string& name) { Model().AddGroupName(name); }, this);
    if (dialog.DoModal() != IDOK) {
        return std::nullopt;
    }
    return AcceptValues{dialog.remarkName, dialog.group};
}

std::optional<AddContactValues> CIMpanel::RunAddContactDialog(const std::string& imNumber) {
    CIMAddContact dialog(this);
    // An empty number leaves the field blank for the user to fill in.
    if (!imNumber.empty()) {
        dialog.SetImNumber(imNumber);
    }
    if (dialog.DoModal() != IDOK) {
        return std::nullopt;
    }
    // Every value here comes from the dialog's public fields after DoModal.
    return AddContactValues{dialog.imNumber, dialog.remarkName, dialog.group, dialog.requestText};
}

std::optional<std::string> CIMpanel::RunRemarkDialog(const std::string& current) {
    CIMModifyMarkNameDlg dialog(current, this);
    // nullopt also covers the case where the dialog's own check ends it with IDCANCEL.
    if (dialog.DoModal() != IDOK) {
        return std::nullopt;
    }
    return dialog.remarkName;
}
