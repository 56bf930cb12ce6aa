// The IM service's view (IMPanelHost) over the windows: the questions, the dialogs and the tree go
// to the IM page, the own account line, the avatar, the presence button, the IM tab and the tray's
// notice to the main window.
#pragma once

#include "core/im/IMPanelPorts.h"
#include "im/panel/CIMpanel.h"
#include "im/profile/CIMUserInfo.h"
#include "mainwnd/MainFrameDlg.h"

class MainWindowImView : public IMPanelHost {
public:
    MainWindowImView(MainFrameDlg& frame, CIMpanel& page) : frame_(frame), page_(page) {}

    void SetMyInfo(const std::string& text, bool online, const std::string& statusText) override {
        page_.SetOnline(online);
        frame_.SetMyInfo(text, online, statusText);
    }
    void SetMyPortrait(const std::string& portrait) override { frame_.SetMyPortrait(portrait); }
    void SetPresenceButtonOnline() override { frame_.SetPresenceButtonOnline(); }
    void SwitchToImPage() override { frame_.SwitchToImPage(); }
    void BringToFront() override { frame_.BringToFront(); }
    void NotifyNewMessage(const std::string& title, const std::string& text) override {
        frame_.NotifyNewMessage(title, text);
    }
    void AlertMessage() override { frame_.FlashOnce(); }
    void ShowSuggestions() override { page_.ShowSuggestions(); }
    void Redraw() override { page_.Redraw(); }
    void Inform(const std::string& text) override { page_.Inform(text); }
    bool Ask(const std::string& text) override { return page_.Ask(text); }
    void Announce(const std::string& text) override { page_.Announce(text); }
    bool RunRequestDialog(const std::string& imNumber, const std::string& requestText) override {
        return page_.RunRequestDialog(imNumber, requestText);
    }
    std::optional<AcceptValues> RunAcceptDialog(const std::string& imNumber,
                                                const std::vector<std::string>& groups) override {
        return page_.RunAcceptDialog(imNumber, groups);
    }
    std::optional<AddContactValues> RunAddContactDialog(const std::string& imNumber) override {
        return page_.RunAddContactDialog(imNumber);
    }
    std::optional<std::string> RunRemarkDialog(const std::string& current) override {
        return page_.RunRemarkDialog(current);
    }
    // The profile dialog opens over the main window.
    bool ShowUserInfo(IMContact& contact, bool editable) override {
        const bool saved = RunUserInfo(contact, editable, &frame_);
        if (saved) {
            frame_.SetMyPortrait(contact.portrait);
        }
        return saved;
    }

private:
    MainFrameDlg& frame_;
    CIMpanel& page_;
};
