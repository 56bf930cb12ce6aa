// The main window's IM parts: the chat window docked beside it, the user search and the own
// profile (the composition made the IM windows and attached them to the IM service).
#include "core/im/IMService.h"
#include "mainwnd/MainFrameDlg.h"

void MainFrameDlg::PlaceChatWindow() {
    CIMChatDLG& chat = *ChatWindow();
    chat.EnsureInitialised();
    // Level with the pages, beside the main window, both on the screen.
    docked_->Show(chat, pageRect.top());
}

void MainFrameDlg::OnChatWindowOpened() {
    // The user asked for a conversation: whatever the strip showed (the SMS or tools page, or
    // nothing after the user closed it), it goes back to 聊天 and the chat window shows, with the
    // main window brought back from the tray when it was away.
    if (!isVisible() && loggedIn_) {
        RestoreFromTray();
    }
    tabStrip_.SelectTab(0);  // shows the chat window beside this one, hides the SMS and tools pages
    tabStrip_.update();
}

void MainFrameDlg::ShowChatWindow(bool show) {
    chatShown_ = show;
    CIMChatDLG* chat = ChatWindow();
    if (!chat) {
        return;
    }
    if (show && isVisible() && !chat->Tabs().OpenContacts().empty()) {
        PlaceChatWindow();
    } else if (!show) {
        chat->hide();
    }
}

void MainFrameDlg::ShowSearch() {
    core_.Im().ShowSearch();
}

void MainFrameDlg::ShowOwnProfile(const std::string& /*userName: the IM service knows its own account*/) {
    core_.Im().ShowOwnProfile();
}
