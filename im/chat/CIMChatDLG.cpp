/*
 * Runs the chat window: a tab strip of open contacts kept by ChatTabs, a read-only history box and
 * an input box. Sent and received messages go into one run-wide list, messages_, trimmed by count
 * and body bytes. ShowHistory renders the current contact's share of that list, appending only
 * what is new, and uses shownPeer_, shownTaken_ and shownBlocks_ to track what the history already
 * holds so the oldest rendered messages can be cut from its top. A send must pass CheckSend, goes
 * out through the send hook, and then a pacing timer blocks the next send until OnTimer fires. The
 * tab strip is painted in OnEraseBkgnd and hit-tested in mousePressEvent against the same
 * rectangles.
 */
#include "im/chat/CIMChatDLG.h"

#include <QFontDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

#include "app/Log.h"
#include "im/session/IMMessageBody.h"
#include "ui/BalloonNotice.h"
#include "ui/ResourceModule.h"
#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"
#include "ui/UiThread.h"

namespace {

// Control ids of the buttons; OnCommand matches them against the low word of wParam.
constexpr int kSendId = 1151;
constexpr int kCloseId = 1152;
constexpr int kPrevId = 8;
constexpr int kNextId = 9;
constexpr int kFontId = 5;
constexpr int kPictureId = 6;
constexpr int kFaceId = 7;

// The size is given in twentieths of a point, so 196 gives 9.8 pt and 225 gives 11.25 pt. Weight,
// italic and underline are set explicitly so the format fixes them, whatever text stands before
// it.
QTextCharFormat BodyFormat(int twips, QColor colour) {
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("微软雅黑")});
    f.setFontPointSize(twips / 20.0);
    f.setFontWeight(QFont::Normal);
    f.setFontItalic(false);
    f.setFontUnderline(false);
    f.setForeground(colour);
    return f;
}

// Presence values 0, 2 and 3 each map to their own skin image; any other value falls to the
// default image.
int PresenceImage(int presence) {
    switch (presence) {
        case 0:
            return 3210;
        case 2:
            return 3212;
        case 3:
            return 3213;
        default:
            return 3211;
    }
}

// A contact's label: its name, else its nickname, else its id. AddIncomingMessage also uses it as
// the sender name when the event carries none.
std::string TabName(const IMContact& c) {
    if (!c.name.empty()) {
        return c.name;
    }
    return c.nickname.empty() ? c.id : c.nickname;
}

// Received text goes into the history as it is, with the sender's line breaks as paragraphs, up
// to the length the history shows (never splitting a character); the rest is marked.
QString PlainBodyText(const std::string& text) {
    QString s = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    // CRLF is replaced first, so a two-character break becomes one paragraph and not two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The limit counts UTF-16 units. If the last kept unit is the first half of a surrogate pair,
    // the cut moves back one so the pair stays whole. The number reported as left is counted in
    // units.
    if (s.size() > kShownCharsPerMessage) {
        qsizetype cut = kShownCharsPerMessage;
        if (s.at(cut - 1).isHighSurrogate()) {
            --cut;
        }
        const qsizetype left = s.size() - cut;
        s.truncate(cut);
        s += QStringLiteral("……（消息过长，其余 %1 字未显示）").arg(left);
    }
    return s;
}

// Put at the top of the history when earlier messages of the chat are passed over or cut.
const QString kEarlierMessagesMark = QStringLiteral("……更早的消息未显示");

}  // namespace

// Every child control is placed in dialog units mapped to pixels. The tab, strip and anchor
// rectangles are computed once here and reused for painting, hit tests and partial repaints.
CIMChatDLG::CIMChatDLG(ChatWindowHooks hooks, QWidget* parent)
    : CBitmapDialog(240, parent), hooks_(std::move(hooks)) {
    MarkSessionWindow(*this);
    resize(MapDialogRect(QRect(0, 0, 384, 302)).size());
    const ResourceModule& skin = SkinModule();
    struct ButtonSpec {
        CPngButton* button;
        int id;
        QRect dialogUnits;
        int normal, hover, pressed;
        const char* tip;
        bool visible;
    };
    // The font and picture buttons are created hidden; the other five are created visible.
    const ButtonSpec specs[] = {
        {&sendButton_, kSendId, QRect(330, 282, 47, 20), 3153, 3154, 3154,
         "按Enter键发送消息，按Ctrl + Enter键换行", true},
        // Shown: the window stands beside the main window and needs a way to close.
        {&closeButton_, kCloseId, QRect(281, 282, 47, 20), 3155, 3156, 3156, "关闭", true},
        {&prevButton_, kPrevId, QRect(355, 4, 15, 15), 3157, 3158, 3158, "", true},
        {&nextButton_, kNextId, QRect(369, 4, 15, 15), 3159, 3160, 3160, "", true},
        {&fontButton_, kFontId, QRect(20, 191, 17, 12), 3200, 3201, 3201, "设置字体颜色和格式", false},
        {&pictureButton_, kPictureId, QRect(37, 191, 17, 12), 3202, 3203, 3203, "发送图片", false},
        {&faceButton_, kFaceId, QRect(3, 191, 17, 12), 3204, 3205, 3205, "选择表情", true},
    };
    for (const ButtonSpec& s : specs) {
        s.button->CreateControl(this, s.id, MapDialogRect(s.dialogUnits), s.visible);
        s.button->SetImages(s.normal, s.hover, s.pressed, skin);
        s.button->SetToolTipText(s.tip);
    }
    history_.setParent(this);
    history_.setObjectName("history");
    history_.setGeometry(MapDialogRect(QRect(1, 21, 381, 160)));
    history_.setReadOnly(true);
    history_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A read-only history needs no undo, which would keep a copy of everything ever shown; a run
    // of text without spaces wraps anywhere rather than being measured as one long word.
    history_.setUndoRedoEnabled(false);
    history_.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    input_.setParent(this);
    input_.setObjectName("input");
    input_.setGeometry(MapDialogRect(QRect(0, 206, 383, 75)));
    input_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Routes the input box's key presses through eventFilter, which takes over Enter, Ctrl+Enter
    // and Escape.
    input_.installEventFilter(this);
    // Four tab slots start 83 dialog units apart and are each 82 wide and 19 high. The strip
    // rectangle covers all of them and is what a presence change repaints.
    const int tabLefts[] = {2, 85, 168, 251};
    for (int i = 0; i < ChatTabs::kTabsPerPage; ++i) {
        tabRects_[i] = MapDialogRect(QRect(tabLefts[i], 0, 82, 19));
    }
    stripRect_ = MapDialogRect(QRect(2, 0, 352, 20));
    // A small rectangle near the bottom left whose centre anchors the balloon that refuses a send.
    anchorRect_ = MapDialogRect(QRect(12, 274, 2, 11));
}

CIMChatDLG::~CIMChatDLG() = default;

BOOL CIMChatDLG::OnInitDialog() {
    // The base dialog is initialised before the background, fonts and tab images are loaded.
    CBitmapDialog::OnInitDialog();
    // A window of its own beside the main window: the user moves it by its background, as the
    // SMS window.
    dragAnywhere = TRUE;
    const QImage background = ProgramModule().LoadBitmap(247);
    if (!background.isNull()) {
        // The background bitmap is scaled to the window's current size. A missing bitmap leaves
        // the plain fill done in OnEraseBkgnd.
        SetBitmapImage(background.scaled(size()));
    }
    inputFont_ = MakeFont(14, 400, "微软雅黑");
    input_.setFont(inputFont_);
    headerFormat_ = BodyFormat(196, QColor(117, 117, 117));
    sentFormat_ = BodyFormat(225, QColor(50, 50, 50));
    receivedFormat_ = BodyFormat(225, QColor(50, 50, 50));
    currentTab_ = ProgramModule().LoadBitmap(263);
    otherTab_ = ProgramModule().LoadBitmap(264);
    closeMark_ = SkinModule().LoadPng(3050);
    return TRUE;
}

// slot must lie in 0..kTabsPerPage-1, because the array is indexed without a check.
QRect CIMChatDLG::TabRect(int slot) const {
    return tabRects_[slot];
}

QRect CIMChatDLG::CloseMarkRect(int slot) const {
    const QRect tab = tabRects_[slot];
    // Without the close-mark image a 16×16 box is assumed, so clicks on the mark are still found.
    const QSize size = closeMark_.isNull() ? QSize(16, 16) : closeMark_.size();
    // The mark's top left sits 15 px in from the tab's right edge and 10 px below its top.
    return QRect(QPoint(tab.right() - 15, tab.top() + 10), size);
}

BOOL CIMChatDLG::OnCommand(WPARAM wParam, LPARAM) {
    switch (LOWORD(wParam)) {
        case kSendId:
            OnSend();
            return TRUE;
        case kPrevId:
            OnPrevPage();
            return TRUE;
        case kNextId:
            OnNextPage();
            return TRUE;
        case kCloseId:
            hide();  // the conversations stay open for the next time
            return TRUE;
        case kFontId:
            OnFont();
            return TRUE;
        case kFaceId:
            OnEmoticon();
            return TRUE;
        default:
            return FALSE;
    }
}

// One-shot: the pacing timer re-enables sending and then stops itself.
void CIMChatDLG::OnTimer(UINT_PTR id) {
    if (id == kSendPacingTimer) {
        canSend_ = true;
        KillTimer(kSendPacingTimer);
    }
}

void CIMChatDLG::Refuse(SendCheck check) {
    // anchorRect_ is in window coordinates, and the balloon takes a screen point.
    const QPoint anchor = mapToGlobal(anchorRect_.center());
    ShowBalloonMsg(SendRefusalText(check), &anchor, SendRefusalIcon(check));
}

void CIMChatDLG::OnSend() {
    CheckUiThread("CIMChatDLG::OnSend");
    std::vector<PicItem> faces;
    // Faces are scanned before the text is read. Their positions index the spaces that MessageText
    // puts in their places.
    input_.ScanFaces(faces);
    const std::string text = input_.MessageText();
    SendState state;
    state.ready = ready_;
    state.hasContact = tabs_.Current() != nullptr;
    state.canSend = canSend_;
    // CheckSend decides from readiness, the presence of a current contact, the pacing flag and the
    // text. A refusal leaves the input untouched and gives it the focus back.
    const SendCheck check = CheckSend(state, text);
    if (check != SendCheck::Ok) {
        Refuse(check);
        input_.setFocus();
        return;
    }
    IMContact& contact = *tabs_.Current();
    IMChatMessage message;
    message.body = BuildMessageBody(text, faces);
    // 1 marks a sent message, and RenderMessage picks sentFormat_ for it; received messages carry
    // 0.
    message.direction = 1;
    message.timeText = FormatTimeStamp();
    message.peerId = contact.id;
    message.displayName = contact.nickname;
    // A copy is kept before sending, so the history shows the message even when no send hook is
    // set.
    messages_.push_back(message);
    TrimKeptMessages();
    if (hooks_.send) {
        hooks_.send(contact.id, message.body);
    }
    // No further send is allowed until kSendPacingTimer fires and OnTimer sets canSend_ again.
    canSend_ = false;
    SetTimer(kSendPacingTimer, kSendPacingMs);
    ShowHistory();
    input_.clear();
    input_.setFocus();
}

// Only stores the message. The history is not redrawn here; a later ShowHistory call picks it up.
void CIMChatDLG::AddIncomingMessage(const IMEvent& event, IMContact& contact) {
    CheckUiThread("CIMChatDLG::AddIncomingMessage");
    IMChatMessage message;
    message.body = event.body;
    message.direction = 0;
    message.timeText = FormatTimeStamp();
    message.peerId = contact.id;
    // The name the panel gave the sender, else the contact's own (remark, nickname, IM number).
    message.displayName = event.name.empty() ? TabName(contact) : event.name;
    messages_.push_back(std::move(message));
    TrimKeptMessages();
}

// The byte total covers the bodies of all kept messages, whichever contact they belong to.
void CIMChatDLG::TrimKeptMessages() {
    std::size_t bytes = 0;
    for (const IMChatMessage& m : messages_) {
        bytes += m.body.size();
    }
    // Dropped in batches down to three quarters of a budget, so that a flood pays for moving the
    // rest only now and then.
    if (messages_.size() <= kKeptMessages + kKeptMessages / 4 && bytes <= kKeptBodyBytes) {
        return;
    }
    auto keepFrom = messages_.begin();
    std::size_t kept = messages_.size();
    // Drops from the front until both the count and the bytes are at or below three quarters of
    // their limits. Once every message is passed, bytes reach zero, so the loop ends.
    while (kept > kKeptMessages * 3 / 4 || bytes > kKeptBodyBytes * 3 / 4) {
        bytes -= keepFrom->body.size();
        --kept;
        ++keepFrom;
    }
    // The history goes on showing what it showed; only its count of the shown chat's messages
    // moves down by those dropped.
    const auto dropped = static_cast<std::size_t>(std::count_if(
        messages_.begin(), keepFrom, [this](const IMChatMessage& m) { return m.peerId == shownPeer_; }));
    shownTaken_ -= std::min(shownTaken_, dropped);
    messages_.erase(messages_.begin(), keepFrom);
}

bool CIMChatDLG::IsCurrentContact(const std::string& imNumber) const {
    return tabs_.Current() && tabs_.Current()->id == imNumber;
}

void CIMChatDLG::OpenChat(IMContact& contact) {
    CheckUiThread("CIMChatDLG::OpenChat");
    // LayoutTabs then refreshes the history for whatever tab is current and repaints the strip.
    // The opened hook lets the surroundings bring the window up.
    tabs_.Open(contact);
    LayoutTabs();
    if (hooks_.opened) {
        hooks_.opened();
    }
}

void CIMChatDLG::CloseContact(const std::string& imNumber) {
    CheckUiThread("CIMChatDLG::CloseContact");
    // The window is redrawn only when Close reports that a tab was actually closed.
    if (tabs_.Close(imNumber)) {
        LayoutTabs();
    }
}

void CIMChatDLG::CloseCurrentContact() {
    // The draft and history are cleared before the tab goes, so neither is left behind for the
    // contact that becomes current next.
    input_.clear();
    ClearHistory();
    tabs_.CloseCurrent();
    LayoutTabs();
}

void CIMChatDLG::OnContactPresence(const std::string& imNumber) {
    if (tabs_.IsOpen(imNumber)) {
        // Only the strip is repainted, and only when the contact has a tab open.
        update(stripRect_);
    }
}

void CIMChatDLG::OnPrevPage() {
    if (tabs_.PrevPage()) {
        LayoutTabs();
    }
}

void CIMChatDLG::OnNextPage() {
    if (tabs_.NextPage()) {
        LayoutTabs();
    }
}

void CIMChatDLG::LayoutTabs() {
    // With a current contact its history is brought up to date; without one, the input and history
    // are emptied.
    if (tabs_.Current()) {
        ShowHistory();
    } else {
        input_.clear();
        ClearHistory();
    }
    update();
    if (tabs_.OpenContacts().empty()) {
        hide();  // no conversation left: an empty frame would only stand in the way
    }
}

void CIMChatDLG::OnTabClicked(int slot, bool onCloseMark) {
    // Selecting first means a click on a close mark closes that tab's contact even when it was not
    // current. An empty slot, for which Select fails, does nothing.
    if (!tabs_.Select(slot)) {
        return;
    }
    if (onCloseMark) {
        CloseCurrentContact();
        return;
    }
    update();
    ShowHistory();
    if (hooks_.tabSelected) {
        hooks_.tabSelected(*tabs_.Current());
    }
}

void CIMChatDLG::showEvent(QShowEvent* event) {
    CBitmapDialog::showEvent(event);
    // Back on the screen: what came meanwhile for the current contact is seen now.
    if (tabs_.Current() && hooks_.tabSelected) {
        hooks_.tabSelected(*tabs_.Current());
    }
}

void CIMChatDLG::ClearHistory() {
    // Resets all tracking, so the next ShowHistory lays the chat out anew.
    history_.clear();
    shownPeer_.clear();
    shownTaken_ = 0;
    shownBlocks_.clear();
    earlierMarked_ = false;
}

// Appends what arrived since the last showing; another chat, or a history whose messages moved,
// is laid out anew from its newest messages.
void CIMChatDLG::ShowHistory() {
    IMContact* current = tabs_.Current();
    if (!current) {
        ClearHistory();
        return;
    }
    const auto messages = CollectMessages(messages_, current->id);
    // The chat is laid out anew when another contact is current, or when this chat now has fewer
    // messages than were taken, which a trim can cause.
    const bool anew = current->id != shownPeer_ || shownTaken_ > messages.size();
    if (anew) {
        ClearHistory();
        shownPeer_ = current->id;
        // Example: with 250 messages and kShownMessagesPerChat at 200, the first 50 are passed
        // over and the earlier-messages mark goes on top.
        if (messages.size() > kShownMessagesPerChat) {
            shownTaken_ = messages.size() - kShownMessagesPerChat;
            MarkEarlierMessages();
        }
    }
    // Nothing new for the shown chat: the history, its scroll position and the focus stay as they
    // are.
    if (shownTaken_ == messages.size() && !anew) {
        return;
    }
    // Repaints are held off while messages are appended and cut, so the box repaints once.
    history_.setUpdatesEnabled(false);
    // Without an identity hook the own nickname and IM number are empty strings.
    const auto own = hooks_.ownIdentity ? hooks_.ownIdentity() : std::pair<std::string, std::string>();
    for (; shownTaken_ < messages.size(); ++shownTaken_) {
        const IMChatMessage& m = *messages[shownTaken_];
        shownBlocks_.push_back(RenderMessage(m, MessageHeader(m, own.first, own.second)));
        // At most kShownMessagesPerChat messages stay rendered; each one over the limit cuts the
        // oldest from the top.
        if (shownBlocks_.size() > kShownMessagesPerChat) {
            DropOldestShownMessage();
        }
    }
    history_.setUpdatesEnabled(true);
    // Scrolls to the bottom, so the newest message is in view.
    history_.verticalScrollBar()->setValue(history_.verticalScrollBar()->maximum());
    if (anew) {
        // A chat just shown takes the keyboard; a message arriving while the user types does not
        // move the caret.
        input_.setFocus();
        input_.moveCursor(QTextCursor::End);
    }
}

void CIMChatDLG::MarkEarlierMessages() {
    if (earlierMarked_) {
        return;
    }
    // The mark goes in at the very start of the document in the header format.
    QTextCursor start(history_.document());
    const bool empty = history_.document()->isEmpty();
    start.insertText(kEarlierMessagesMark, headerFormat_);
    // In an empty document the mark fills the only block. Otherwise a break separates it from the
    // first message, so the mark is always block 0 afterwards.
    if (!empty) {
        start.insertBlock();
    }
    earlierMarked_ = true;
}

void CIMChatDLG::DropOldestShownMessage() {
    QTextDocument* document = history_.document();
    // Skips the mark's block, so the cut starts at the oldest message's header block.
    const int first = earlierMarked_ ? 1 : 0;
    const QTextBlock from = document->findBlockByNumber(first);
    // shownBlocks_.front() is the block count of the oldest message, so the block that many
    // further on is the next message's header.
    const QTextBlock next = document->findBlockByNumber(first + shownBlocks_.front());
    QTextCursor cut(document);
    cut.setPosition(from.position());
    // Up to the next message's first block, so the separator before it goes too.
    cut.setPosition(next.isValid() ? next.position() : document->characterCount() - 1,
                    QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    shownBlocks_.pop_front();
    // Adds the mark on the first drop; later calls find it already there.
    MarkEarlierMessages();
}

// Worked count: into an empty document, the header fills block 0 and the body takes one new block,
// giving 1 + 1 = 2. Into a non-empty one, a break, the header, a second break and the body give 2
// new blocks. Each line break in the body adds one more.
int CIMChatDLG::RenderMessage(const IMChatMessage& message, const std::string& header) {
    QTextDocument* document = history_.document();
    const bool wasEmpty = document->isEmpty();
    const int blocksBefore = document->blockCount();
    QTextCursor cursor(document);
    // One edit for the whole message: the document is laid out once, not after every piece.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    if (!wasEmpty) {
        cursor.insertBlock();
    }
    cursor.insertText(QString::fromStdString(header), headerFormat_);
    cursor.insertBlock();
    const int bodyStart = cursor.position();
    // Our JSON body, or what a standard client sends: the body as plain text.
    const ChatBodyContent content = DecodeChatBody(message.body);
    cursor.insertText(PlainBodyText(content.text), message.direction == 1 ? sentFormat_ : receivedFormat_);
    // Faces are placed by offset only inside the first kShownCharsPerMessage characters of the
    // body, never inside the truncation notice.
    const int bodyEnd = std::min(cursor.position(), bodyStart + kShownCharsPerMessage);
    std::size_t facesShown = 0;
    for (const PicItem& face : content.faces) {
        // Invalid names are skipped without counting against kShownFacesPerMessage.
        if (!IsValidFaceName(face.name)) {
            continue;  // not a face name: nothing in its place
        }
        if (facesShown == kShownFacesPerMessage) {
            break;
        }
        // Inside this message only: before its start nothing is touched, past its end at the end.
        const int end = document->characterCount() - 1;
        QTextCursor at(document);
        const int offset = std::max(face.pos, 0);  // compared, never added: any int is safe
        // Inside the shown body the face replaces the one character at its offset, so later
        // offsets keep their places. A face beyond the body goes at the end of the document.
        if (offset < bodyEnd - bodyStart) {
            at.setPosition(bodyStart + offset);
            at.setPosition(bodyStart + offset + 1, QTextCursor::KeepAnchor);
        } else {
            at.setPosition(end);
        }
        history_.InsertFaceAt(at, face.name);
        ++facesShown;
    }
    cursor.endEditBlock();
    return document->blockCount() - blocksBefore + (wasEmpty ? 1 : 0);
}

void CIMChatDLG::OnFont() {
    bool ok = false;
    // Cancelling the font dialog changes nothing.
    const QFont font = QFontDialog::getFont(&ok, inputFont_, this);
    if (!ok) {
        return;
    }
    inputFont_ = font;
    input_.setFont(font);
    // sentFormat_ takes the font, so messages sent later appear in it in the history. Received
    // text keeps its own format.
    sentFormat_.setFont(font);
    sentFormat_.setForeground(inputColour_);
    QTextCursor all(input_.document());
    all.select(QTextCursor::Document);
    // Applies the font and colour to all text already typed, not only to what comes next.
    all.mergeCharFormat(sentFormat_);
    input_.moveCursor(QTextCursor::End);
}

void CIMChatDLG::OnEmoticon() {
    // The picker is made on first use, owned by this window and reused afterwards. Its callback
    // feeds OnFaceChosen.
    if (!picker_) {
        picker_ = std::make_unique<CIMEmoticonDlg>(this);
        picker_->SetCallback([this](const std::string& path, int number) { OnFaceChosen(path, number); });
    }
    const QPoint buttonTopLeft = faceButton_.mapToGlobal(QPoint(0, 0));
    // Puts the picker's bottom edge at the top of the face button.
    picker_->move(buttonTopLeft.x(), buttonTopLeft.y() - picker_->height());
    picker_->show();
}

void CIMChatDLG::OnFaceChosen(const std::string& path, int faceNumber) {
    // The face goes in at the input's caret, and the caret then moves to the end.
    input_.InsertFaceFile(path, faceNumber);
    if (picker_) {
        picker_->hide();  // the focus goes back to the input box
    }
    input_.setFocus();
    input_.moveCursor(QTextCursor::End);
}

void CIMChatDLG::OnEraseBkgnd(QPainter& dc) {
    CBitmapDialog::OnEraseBkgnd(dc);
    // Without a background bitmap the window is filled with a plain colour.
    if (Background().isNull()) {
        dc.fillRect(rect(), QColor(0xEE, 0xF5, 0xFC));
    }
    for (int slot = 0; slot < ChatTabs::kTabsPerPage; ++slot) {
        // Only slots that hold a contact are drawn.
        if (tabs_.TabSlots()[static_cast<std::size_t>(slot)]) {
            DrawTab(dc, slot);
        }
    }
}

void CIMChatDLG::DrawTab(QPainter& dc, int slot) {
    const IMContact& contact = *tabs_.TabSlots()[static_cast<std::size_t>(slot)];
    const QRect tab = tabRects_[slot];
    // The current tab is found by identity: its contact is the same object that tabs_.Current()
    // returns.
    const bool current = &contact == tabs_.Current();
    const QImage& picture = current ? currentTab_ : otherTab_;
    if (!picture.isNull()) {
        dc.drawImage(tab, picture);
    }
    // Only the current tab gets a close mark.
    if (current && !closeMark_.isNull()) {
        dc.drawImage(CloseMarkRect(slot).topLeft(), closeMark_);
    }
    const QImage icon = SkinModule().LoadPng(PresenceImage(contact.presence));
    // A 16×16 box is assumed when the icon is missing, so the name still starts at the same place.
    const QSize iconSize = icon.isNull() ? QSize(16, 16) : icon.size();
    const QRect iconRect(QPoint(tab.left() + 8, tab.center().y() - iconSize.height() / 2), iconSize);
    if (!icon.isNull()) {
        dc.drawImage(iconRect.topLeft(), icon);
    }
    // The name runs from 5 px right of the icon to 10 px short of the tab's right edge, and is cut
    // with an ellipsis to fit.
    const QRect textRect(QPoint(iconRect.right() + 5, tab.top()), QPoint(tab.right() - 10, tab.bottom()));
    if (const SharedResources* shared = GetSharedResources()) {
        dc.setFont(shared->NormalFont());
    }
    dc.setPen(QColor(0x22, 0x33, 0x44));
    const QString name = dc.fontMetrics().elidedText(QString::fromStdString(TabName(contact)), Qt::ElideRight,
                                                     textRect.width());
    dc.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
}

void CIMChatDLG::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    for (int slot = 0; slot < ChatTabs::kTabsPerPage; ++slot) {
        // A press on an occupied tab is handled here and not passed on. Any other press goes to
        // the base dialog, which lets the window be dragged by its background.
        if (tabRects_[slot].contains(p) && tabs_.TabSlots()[static_cast<std::size_t>(slot)]) {
            OnTabClicked(slot, CloseMarkRect(slot).contains(p));
            return;
        }
    }
    CBitmapDialog::mousePressEvent(event);
}

bool CIMChatDLG::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &input_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Plain Enter sends the message; Ctrl+Enter adds a line instead. Both are consumed, so the
        // box never inserts its own break.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ControlModifier) {
                // The line break goes at the end of the text, wherever the caret is.
                QTextCursor end(input_.document());
                end.movePosition(QTextCursor::End);
                end.insertBlock();
                input_.setTextCursor(end);
            } else {
                OnSend();
            }
            return true;
        }
        // Escape is swallowed, so it reaches neither the input box nor the dialog.
        if (key->key() == Qt::Key_Escape) {
            return true;
        }
    }
    return CBitmapDialog::eventFilter(watched, event);
}
