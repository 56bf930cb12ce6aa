// The IM windows and the IM service: the main window creates the IM page, the chat window and the
// user search, docks the chat window beside itself and attaches the windows to the IM service as
// its views. From then on the IM's events and commands run between the service and those windows;
// the main window only shows its own IM parts (own account line, avatar, presence button, the
// IM page's tab, the tray notice).
#include "core/im/IMService.h"
#include "mainwnd/MainFrameImView.h"

void MainFrameDlg::CreateImWindows() {
    IMService& im = core_.Im();
    ChatWindowHooks chat;
    chat.send = [&im](const std::string& imNumber, const std::string& body) {
        im.SendChatMessage(imNumber, body);
    };
    chat.ownIdentity = [&im] {
        return std::make_pair(im.Model().OwnProfile().nickname, im.Model().AccountId());
    };
    chat.tabSelected = [this, &im](IMContact& contact) {
        im.Tree().ClearContactUnread(contact.id);
        im.Tree().ClearGroupUnread(contact.group);
        if (imPanel_) {
            imPanel_->Redraw();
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
    search.loggedIn = [&im] { return im.LoggedIn(); };
    search.search = [&im](const IMSearchCriteria& criteria) { im.Search(criteria); };
    search.addFriend = [&im](const std::string& imNumber) { im.Model().AddFriend(imNumber); };
    search.sendMessage = [&im](const std::string& imNumber) { im.OpenChatWith(imNumber); };
    search_ = std::make_unique<IMSearchWindows>(std::move(search), this);

    auto imPanel = std::make_unique<CIMpanel>(im);
    imPanel_ = imPanel.get();
    imPage_ = std::move(imPanel);
    imView_ = std::make_unique<ImView>(*this, *imPanel_);
    im.AttachViews(imView_.get(), chatDlg_.get(), &imPanel_->Timers());
    im.SetSearchView(search_.get());
}

void MainFrameDlg::DetachImWindows() {
    core_.Im().AttachViews(nullptr, nullptr, nullptr);
    core_.Im().SetSearchView(nullptr);
    imPanel_ = nullptr;
    imView_.reset();
    search_.reset();
    imPage_.reset();
    chatDlg_.reset();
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
    core_.Im().ShowSearch();
}

void MainFrameDlg::ShowOwnProfile(const std::string& /*userName: the IM service knows its own account*/) {
    core_.Im().ShowOwnProfile();
}
