// The main window's side of the chat window, the user search and the profile dialogs: it
// creates them, docks the chat window beside itself and fills the IM panel's seams with them.
#include "account/AccountWindows.h"
#include "im/panelcore/IMPanelModel.h"
#include "im/profile/CIMUserInfo.h"
#include "im/profile/ProfileRules.h"
#include "im/session/IMSession.h"
#include "mainwnd/MainFrameDlg.h"
#include "ui/SharedResources.h"

void MainFrameDlg::CreateChatAndSearch() {
    ChatWindowHooks chat;
    chat.send = [this](const std::string& imNumber, const std::string& body) {
        core_.Im().SendChatMessage(imNumber, body);
    };
    chat.ownIdentity = [this] {
        if (!imPanel_) {
            return std::pair<std::string, std::string>();
        }
        return std::make_pair(imPanel_->Model().OwnProfile().nickname, imPanel_->Model().AccountId());
    };
    chat.tabSelected = [this](IMContact& contact) {
        if (imPanel_) {
            imPanel_->Tree().ClearContactUnread(contact.id);
            imPanel_->Tree().ClearGroupUnread(contact.group);
            imPanel_->TreeWindow().update();
        }
    };
    chat.opened = [this] {
        if (chatShown_ && isVisible()) {
            PlaceChatWindow();
        }
    };
    chatDlg_ = std::make_unique<CIMChatDLG>(std::move(chat), this);
    chatDlg_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);

    IMSearchWindows::Hooks search;
    search.loggedIn = [this] { return imPanel_ && imPanel_->Model().LoggedIn(); };
    search.search = [this](const IMSearchCriteria& criteria) { core_.Im().Search(criteria); };
    search.addFriend = [this](const std::string& imNumber) {
        if (imPanel_) {
            imPanel_->Model().AddFriend(imNumber);
        }
    };
    search.sendMessage = [this](const std::string& imNumber) {
        if (!imPanel_) {
            return;
        }
        IMContact* contact = imPanel_->Model().FindContact(imNumber);
        if (!contact) {
            contact = imPanel_->Model().AddStranger(imNumber);
        }
        if (!contact) {
            return;
        }
        imPanel_->Model().OpenChat(*contact);
        SwitchToImPage();
        BringToFront();
    };
    search_ = std::make_unique<IMSearchWindows>(std::move(search), this);
}

void MainFrameDlg::PlaceChatWindow() {
    chatDlg_->EnsureInitialised();
    // Level with the pages, beside the main window, both on the screen.
    docked_->Show(*chatDlg_, pageRect.top());
}

void MainFrameDlg::ShowChatWindow(bool show) {
    chatShown_ = show;
    if (!chatDlg_) {
        return;
    }
    if (show && isVisible() && !chatDlg_->Tabs().OpenContacts().empty()) {
        PlaceChatWindow();
    } else if (!show) {
        chatDlg_->hide();
    }
}

void MainFrameDlg::ShowSearch() {
    if (search_) {
        search_->ShowSearch();
    }
}

bool MainFrameDlg::ShowUserInfo(IMContact& contact, bool editable) {
    const bool saved = RunUserInfo(contact, editable, this);
    if (saved) {
        SetMyPortrait(contact.portrait);
    }
    return saved;
}

void MainFrameDlg::ShowOwnProfile(const std::string& /*userName: the IM session knows its own account*/) {
    if (imPanel_) {
        imPanel_->Model().OnViewProfileCmd(imPanel_->Model().AccountId());
    }
}
