// The main window's command table: title-area buttons, page selectors, the help, presence and
// tray menus' items; page switching, own profile and signature for the IM panel.
#include <QApplication>
#include <QUrl>

#include "account/AccountWindows.h"
#include "app/MessageBoxService.h"
#include "im/profile/ProfileRules.h"
#include "mainwnd/DialogControls.h"
#include "mainwnd/MainFrameDlg.h"
#include "mainwnd/MainMenuRules.h"
#include "mainwnd/dial/DialPanel.h"
#include "options/CAbout.h"
#include "options/CAudioSettingDlg.h"
#include "options/SettingDlg.h"
#include "phonebook/ContactPanel.h"
#include "ui/LinkOpener.h"
#include "ui/ResourceModule.h"
#include "ui/SharedResources.h"
#include "ui/ShowWithoutFocus.h"

namespace {

// These are joined to the site base: kAdvertPath for the advert picture's command and kRatesPath
// for the rates item. kEmptySignature is the label text used when the status is empty.
constexpr const char* kAdvertPath = "/gg218a/";
constexpr const char* kRatesPath = "/dftRate.do?operate=findStandRate&front=front";
constexpr const char* kEmptySignature = "点击编辑个性签名";

// A page of the service's web site (the account service's SiteBase) in the desktop's browser.
void OpenSitePage(const std::string& siteBase, const std::string& pathAndQuery) {
    // The strings are joined as they are, so the base supplies scheme and host and the path
    // supplies its leading slash.
    OpenLink(QUrl(QString::fromStdString(siteBase + pathAndQuery)));
}

}  // namespace

// Control ids and menu command ids share one switch, so a button and a menu item listed in the
// same case act alike. FALSE leaves any other id to the caller.
BOOL MainFrameDlg::OnMenuCommand(int id) {
    switch (id) {
        case 1040:
        case menucmd::kSendSms:
            // The SMS page sits where the chat window and the tools page sit.
            tabStrip_.SelectTab(1);
            // ShowChatWindow(false) also records the chat as not shown, and the tools page is
            // hidden before the SMS page shows.
            ShowChatWindow(false);
            ShowToolsPage(false);
            ShowSmsPage(true);
            update();
            BringToFront();
            return TRUE;
        case 1042:
        case 1062:
        case menucmd::kRecharge:
            OpenRechargeDialog();
            return TRUE;
        case 1041:
            core_.Account().OpenCallDetailPage();
            return TRUE;
        // An open account popup is hidden first. This id passes the saved user name and the menu
        // item passes userName_, but ShowOwnProfile ignores the name either way.
        case 1061:
            if (accountPopup_) {
                accountPopup_->hide();
            }
            ShowOwnProfile(core_.Settings().UserName);
            return TRUE;
        case menucmd::kMyProfile:
            ShowOwnProfile(userName_);
            return TRUE;
        case 1046:
            ShowButtonMenu(kHelpMenuId, 1046);
            return TRUE;
        case 1159:
            ShowButtonMenu(kPresenceMenuId, 1159);
            return TRUE;
        case 1169:
            OnEditSignature();
            return TRUE;
        case 1073:
            OpenSitePage(core_.Account().SiteBase(), kAdvertPath);
            return TRUE;
        case 1160:
        // Both ids are consumed with no action, so they never fall through to the caller.
        case menucmd::kNoAction:
            return TRUE;
        case menucmd::kOpenMainWindow:
            RestoreFromTray();
            return TRUE;
        case menucmd::kAbout:
        case menucmd::kAboutHelp:
        case menucmd::kAboutOther: {
            CAbout about(core_.Account().SiteBase(), this);
            about.DoModal();
            return TRUE;
        }
        case menucmd::kCustomerService:
            // The dial page is selected before the fixed customer-service number is dialled.
            OnDialTab();
            core_.Dial().DialNumber(kCustomerServiceNumber);
            return TRUE;
        case menucmd::kDialRules:
            OnDialTab();
            // GetDialPanel may return null; then only the page switches.
            if (DialPanel* dial = GetDialPanel()) {
                dial->ShowDialRules();
            }
            return TRUE;
        case menucmd::kRates:
            OpenSitePage(core_.Account().SiteBase(), kRatesPath);
            return TRUE;
        case menucmd::kAudioTest: {
            CAudioSettingDlg test(this);
            // The panel is looked up before the modal dialog runs, and it gets the chosen devices
            // only after OK.
            if (DialPanel* dial = GetDialPanel(); test.DoModal() == IDOK && dial) {
                dial->InitAudio(test.playbackDevice, test.recordDevice);
            }
            return TRUE;
        }
        case menucmd::kOptions: {
            // The dialog's call-mode index is the inverse of callMode_: true maps to 0 and false
            // to 1. On OK, index 0 sets callMode_ true, which is saved to CallType and shown on
            // the dial panel's button.
            SettingDlg options(callMode_ ? 0 : 1, core_.Settings(), this);
            if (options.DoModal() == IDOK) {
                callMode_ = options.CallMode() == 0;
                core_.Settings().CallType = callMode_;
                if (DialPanel* dial = GetDialPanel()) {
                    dial->SetCallModeButton(callMode_);
                }
            }
            return TRUE;
        }
        case menucmd::kPresenceOnline:
        case menucmd::kPresenceAway:
        case menucmd::kPresenceBusy:
        case menucmd::kPresenceOffline:
            OnPresenceItem(id);
            return TRUE;
        case menucmd::kPeopleYouMayKnow:
            ShowPeopleYouMayKnow();
            return TRUE;
        default:
            return FALSE;
    }
}

void MainFrameDlg::RunPhoneBookCommand(int command) {
    if (ContactPanel* contacts = GetContactPanel()) {
        contacts->RunCommand(command);
    }
}

void MainFrameDlg::ShowPeopleYouMayKnow() {
    // The suggestions open only when the IM panel exists and its list has rows.
    if (CIMpanel* imPage = ImPanel(); imPage && !imPage->Suggestions().List().Rows().empty()) {
        CIMFriendMayBeKnowDlg& suggestions = imPage->Suggestions();
        suggestions.EnsureInitialised();
        docked_->ShowBeside(suggestions, true);  // the user chose it in the tray menu
    }
}

void MainFrameDlg::OnDialTab() {
    SelectDialPage();
}

// View 0 selects page 2 and tab 0 and marks 1048. View 1 selects page 1 and tab 1 and marks 1045.
// View 2 changes only the tab, and any other value does nothing.
void MainFrameDlg::SwitchView(int view) {
    switch (view) {
        case 0:
            SelectPage(2);
            tabStrip_.SelectTab(0);
            MarkSelectedTab(1048);
            break;
        case 1:
            SelectPage(1);
            tabStrip_.SelectTab(1);
            MarkSelectedTab(1045);
            break;
        case 2:
            tabStrip_.SelectTab(2);
            break;
        default:
            break;
    }
}

void MainFrameDlg::OnPresenceItem(int command) {
    // A command with no look is ignored. Online, the button takes the look's images and tip before
    // the presence is sent.
    const PresenceLook* look = PresenceLookFor(command);
    if (!look) {
        return;
    }
    if (!core_.Im().LoggedIn()) {
        // Offline, any presence means "connect": the button keeps its look until the session
        // says it is online.
        core_.Im().StartLogin();
        return;
    }
    presenceButton_.SetImages(look->normal, look->hover, look->pressed, SkinModule());
    presenceButton_.SetToolTipText(look->tip);
    presenceButton_.update();
    core_.Im().SetPresence(look->presence);
}

void MainFrameDlg::SetMyInfo(const std::string& text, bool online, const std::string& statusText) {
    // Going offline forces the offline images; while online, the button keeps whatever
    // OnPresenceItem last set. An empty status shows the placeholder.
    if (!online) {
        presenceButton_.SetImages(3163, 3167, 3167, SkinModule());
        presenceButton_.SetToolTipText("离线");
    }
    signatureLabel_.SetText(statusText.empty() ? kEmptySignature : statusText);
    if (!text.empty()) {
        accountLabel_.SetText(text);  // a profile without a nickname leaves the account shown
    }
}

void MainFrameDlg::SetMyPortrait(const std::string& portrait) {
    // The one image id serves all three button states and also reaches the account windows when
    // they exist.
    portraitId_ = PortraitImageFor(portrait);
    avatarButton_.SetImages(portraitId_, portraitId_, portraitId_, SkinModule());
    avatarButton_.update();
    if (AccountWindows* account = AccountOrNull()) {
        account->SetPortrait(portraitId_);
    }
}

void MainFrameDlg::CreateSignatureBox() {
    // The box has the window as parent and takes the label's geometry, so it lies exactly over the
    // label. It starts with false passed to CreateControl, and OnEditSignature shows it.
    signatureBox_ = new CEdit(this);
    signatureBox_->CreateControl(this, 1030, signatureLabel_.geometry(), false);
    // At most 59 characters; backspace still works at the limit.
    signatureBox_->setMaxLength(59);
}

void MainFrameDlg::OnEditSignature() {
    if (!signatureBox_) {
        return;  // the window is not set up yet
    }
    // The box is filled from the own profile's status, not from the label, which may hold the
    // placeholder. All text is selected so that typing replaces it.
    editingSignature_ = true;
    signatureLabel_.ShowWindow(SW_HIDE);
    signatureBox_->SetText(core_.Im().Model().OwnProfile().statusText);
    signatureBox_->ShowWindow(SW_SHOW);
    signatureBox_->raise();
    signatureBox_->selectAll();
    signatureBox_->setFocus();
}

void MainFrameDlg::OnSignatureKillFocus() {
    // The flag makes a focus loss outside an edit do nothing, so the status is published once per
    // edit.
    if (!editingSignature_) {
        return;
    }
    editingSignature_ = false;
    const std::string text = signatureBox_->GetText();
    signatureBox_->ShowWindow(SW_HIDE);
    signatureLabel_.ShowWindow(SW_SHOW);
    // An empty label could not be clicked again: it offers the editing instead.
    signatureLabel_.SetText(text.empty() ? kEmptySignature : text);
    // Published with the own vCard once that has come (the IM service knows when).
    core_.Im().PublishStatus(text);
}

void MainFrameDlg::NotifyNewMessage(const std::string& title, const std::string& text) {
    if (fallenBack_) {
        // The login dialog stands in: a click on the tray could not open what this announces.
        heldNotice_.emplace(title, text);
        return;
    }
    StartTrayFlash();
    core_.Dial().PlayNotice(261);
    // The balloon takes the text before the title, both converted to wide strings.
    trayIcon_.ShowBalloon(QString::fromStdString(text).toStdWString(),
                          QString::fromStdString(title).toStdWString(), 2000);
}

void MainFrameDlg::StartTrayFlash() {
    // The new-message icon is loaded on every call, and the flash timer is set with 600.
    newMessageIcon_ = QIcon(QPixmap::fromImage(ProgramModule().LoadIcon(259)));
    SetTimer(kTimerTrayFlash, 600);
}

void MainFrameDlg::StopTrayFlash() {
    // The window's own icon is put back only when the tray icon exists; the timer is killed either
    // way.
    if (trayIcon_.IsAdded()) {
        trayIcon_.SetIcon(windowIcon());
    }
    KillTimer(kTimerTrayFlash);
}
