// The chat window: one page beside the main window's pages that holds the conversations of the
// run, a tab per contact (four to a page), the history of the current contact with its faces,
// and the input box that composes, checks and sends a message. Received bodies are shown as
// plain text; a received face is shown only under a face name and only inside its own message.
#pragma once

#include <QFont>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/im/IMPanelPorts.h"
#include "im/chat/CIMEditCtrl.h"
#include "im/chat/CIMEmoticonDlg.h"
#include "im/chat/ChatRules.h"
#include "im/chat/ChatTabs.h"
#include "ui/CBitmapDialog.h"
#include "ui/CPngButton.h"

// What the chat window needs from around it.
struct ChatWindowHooks {
    // Sends a body to an IM number.
    std::function<void(const std::string& imNumber, const std::string& body)> send;
    // The own nickname and IM number, for the headers of sent messages.
    std::function<std::pair<std::string, std::string>()> ownIdentity;
    // The user sees a contact's conversation (a tab picked, or the window shown again): the
    // contact tree clears its unread marks.
    std::function<void(IMContact&)> tabSelected;
    // A chat was opened: the window wants to be seen.
    std::function<void()> opened;
};

class CIMChatDLG : public CBitmapDialog, public IMChatPort {
public:
    explicit CIMChatDLG(ChatWindowHooks hooks, QWidget* parent = nullptr);
    ~CIMChatDLG() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

    // IMChatPort
    void OpenChat(IMContact& contact) override;
    void AddIncomingMessage(const IMEvent& event, IMContact& contact) override;
    bool IsCurrentContact(const std::string& imNumber) const override;
    bool IsShown() const override { return isVisible(); }
    void ShowHistory() override;
    void CloseContact(const std::string& imNumber) override;
    void OnContactPresence(const std::string& imNumber) override;
    void SetReady(bool ready) override { ready_ = ready; }

    void OnSend();
    void OnPrevPage();
    void OnNextPage();
    void OnFont();
    void OnEmoticon();
    void OnFaceChosen(const std::string& path, int faceNumber);
    // A click on a tab slot (its close mark closes it).
    void OnTabClicked(int slot, bool onCloseMark);
    void CloseCurrentContact();

    bool Ready() const { return ready_; }
    bool CanSend() const { return canSend_; }
    const ChatTabs& Tabs() const { return tabs_; }
    const std::vector<IMChatMessage>& Messages() const { return messages_; }
    CIMEditCtrl& History() { return history_; }
    CIMEditCtrl& Input() { return input_; }
    CIMEmoticonDlg* Picker() const { return picker_.get(); }
    // The four tab rectangles, in the window.
    QRect TabRect(int slot) const;
    QRect CloseMarkRect(int slot) const;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    void OnEraseBkgnd(QPainter& dc) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutTabs();
    // Empties the history and forgets what it showed.
    void ClearHistory();
    // Appends one message; returns how many blocks it took.
    int RenderMessage(const IMChatMessage& message, const std::string& header);
    // Takes the oldest shown message out of the history and marks that earlier ones are not shown.
    void DropOldestShownMessage();
    void MarkEarlierMessages();
    // Drops the oldest messages of the run beyond what it keeps.
    void TrimKeptMessages();
    void DrawTab(QPainter& dc, int slot);
    void Refuse(SendCheck check);

    ChatWindowHooks hooks_;
    std::unique_ptr<CIMEmoticonDlg> picker_;
    CPngButton sendButton_, closeButton_, prevButton_, nextButton_, fontButton_, pictureButton_, faceButton_;
    QRect tabRects_[ChatTabs::kTabsPerPage];
    QRect stripRect_;
    QRect anchorRect_;
    ChatTabs tabs_;
    CIMEditCtrl history_;
    CIMEditCtrl input_;
    QColor inputColour_{0x32, 0x32, 0x32};
    QFont inputFont_;
    QTextCharFormat headerFormat_, sentFormat_, receivedFormat_;
    QImage currentTab_, otherTab_, closeMark_;
    std::vector<IMChatMessage> messages_;
    // What the history shows: whose chat, how many of its messages were taken (shown or passed
    // over), the blocks each shown one took, and whether the first block marks earlier ones.
    std::string shownPeer_;
    std::size_t shownTaken_ = 0;
    std::deque<int> shownBlocks_;
    bool earlierMarked_ = false;
    bool ready_ = false;
    bool canSend_ = true;
};
