// The dial panel's window.
#include "mainwnd/dial/DialPanel.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QUrl>

#include "core/dial/DialText.h"
#include "platform/mixer/PulseMixerBackend.h"
#include "ui/LinkOpener.h"
#include "ui/SharedResources.h"
#include "ui/SkinDraw.h"
#include "ui/WindowRegistry.h"

namespace {

// Keypad control ids in key order 0-9, "*", "#".
constexpr int kKeyIds[12] = {1013, 1003, 1004, 1005, 1011, 1006, 1007, 1008, 1009, 1010, 1012, 1014};
// Key pictures (normal, hover, pressed) in the same order.
constexpr int kKeyImages[12][3] = {{3017, 3173, 3187}, {3018, 3174, 3188}, {3019, 3175, 3189},
                                   {3020, 3176, 3190}, {3021, 3177, 3191}, {3022, 3178, 3192},
                                   {3023, 3179, 3193}, {3024, 3180, 3194}, {3025, 3181, 3195},
                                   {3026, 3182, 3196}, {3027, 3183, 3197}, {3028, 3184, 3198}};
// Top of the keypad's first row, and of the row the offer strips take above it.
constexpr int kKeypadTop = 118;
// 66 is two pixels under the status line, which ends at 46 + 18 = 64.
constexpr int kOfferTop = 66;
// Keypad grid position (column, row) in key order.
constexpr int kKeyCell[12][2] = {{1, 3}, {0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1},
                                 {2, 1}, {0, 2}, {1, 2}, {2, 2}, {0, 3}, {2, 3}};

}  // namespace

// ------------------------------------------------------------------ number box

CNumberEdit::CNumberEdit(QWidget* parent) : CWndImpl<QLineEdit>(parent) {
    // The lambda keeps text_ in step with every change of the line edit, whether typed, pasted or
    // set by code.
    QObject::connect(this, &QLineEdit::textChanged, this,
                     [this](const QString& t) { text_ = t.toStdString(); });
}

void CNumberEdit::SetWindowText(const std::string& text) {
    CWnd::SetWindowText(text);
    // setText fires textChanged when the text differs, which updates text_ again through the
    // constructor's lambda.
    setText(QString::fromStdString(text));
}

void CNumberEdit::keyPressEvent(QKeyEvent* event) {
    // A filter that returns true has handled the key itself and QLineEdit never sees it; without a
    // filter every key edits normally.
    if (keyFilter && keyFilter(event)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ------------------------------------------------------------------ panel

DialPanel::DialPanel(DialService& service, CWnd* parent)
    : CBitmapDialog(kTemplateId, parent ? parent->Widget() : nullptr),
      service_(service),
      backspace_(new CPngButton(this)),
      dial_(new CPngButton(this)),
      callMode_(new CGdipButton(this)),
      hangUp_(new CGdipButton(this)),
      mobile_(new CGdipButton(this)),
      history_(new CPngButton(this)),
      addContact_(new CPngButton(this)),
      clear_(new CQVButton(this)),
      speaker_(new CQVButton(this)),
      microphone_(new CQVButton(this)),
      playbackSlider_(new VSliderCtrl(this)),
      recordSlider_(new VSliderCtrl(this)),
      mobileLink_(new CLabel(this)),
      callDetailLink_(new CLabel(this)),
      number_(new CNumberEdit(this)),
      status_(new CLabel(this)),
      rulePlace_(new CStatic(this)),
      videoWindow_(new VideoDisplay(service, this)) {
    for (int n = 0; n < 12; ++n) {
        keys_[n] = new CPngButton(this);
    }
    MapMessage(WM_DIAL_RAISE, this, &DialPanel::OnRaise);
}

DialPanel::~DialPanel() {
    // Detaching first keeps the service from calling into this view while its members are torn
    // down.
    service_.AttachView(nullptr);
}

BOOL DialPanel::OnInitDialog() {
    CBitmapDialog::OnInitDialog();
    regionFromBitmap = TRUE;
    keyColor = 0x0000FF;
    SetBitmap(209);
    // Without the background picture the panel falls back to the 270 x 380 page size.
    resize(Background().isNull() ? QSize(270, 380) : Background().size());
    // The outline was cut from the bitmap at the size before this resize; a child page starts
    // at the toolkit's small default size, which would clip it to a sliver of the number box.
    UpdateWindowRegion();
    const ResourceModule& skin = SkinModule();

    // From the top: the number box, the status line, a row kept free for the offer strips, the
    // keypad with its side buttons, the call buttons, the sound controls, the links; all inside
    // the 270 x 380 page the main window gives the panel.
    number_->CreateControl(this, kNumberId, QRect(14, 10, 206, 32));
    number_->setFont(CreateNumberFont());
    number_->setFrame(false);
    // Every key in the number box passes through OnNumberKey before QLineEdit sees it.
    number_->keyFilter = [this](QKeyEvent* e) { return OnNumberKey(e); };
    clear_->CreateControl(this, kClearId, QRect(226, 15, 22, 22));
    // The clear button starts with its empty-box picture; SetClearButton swaps between 2540 and
    // 2541 as text comes and goes.
    clear_->SetBitmaps(skin, 2540, 2540, 2540, 255);
    status_->CreateControl(this, kStatusId, QRect(15, 46, 227, 18));
    status_->SetFontName("黑体").SetFontSize(8).SetTransparent(TRUE).SetText("空闲");

    for (int n = 0; n < 12; ++n) {
        // Example: key 0's cell (1, 3) gives x 22 + 1 * 60 = 82 and y 118 + 3 * 38 = 232; 54 x 34
        // keys on a 60 x 38 grid leave gaps of 6 across and 4 down.
        keys_[n]->CreateControl(this, kKeyIds[n],
                                QRect(22 + kKeyCell[n][0] * 60, kKeypadTop + kKeyCell[n][1] * 38, 54, 34));
        keys_[n]->SetImages(kKeyImages[n][0], kKeyImages[n][1], kKeyImages[n][2], skin);
    }
    // The placeholder spans the keypad area (227 x 182 from the keypad's top); ShowDialRules reads
    // its screen position to place the rules dialog.
    rulePlace_->CreateControl(this, kRulePlaceId, QRect(21, kKeypadTop, 227, 182), false);
    // Backspace sits in a fourth grid column of the first row: 22 + 3 * 60 = 202.
    backspace_->CreateControl(this, kBackspaceId, QRect(202, kKeypadTop, 54, 34));
    backspace_->SetImages(3037, 3185, 3199, skin);
    backspace_->SetToolTipText("回退");
    // The side buttons stack at 161, 197 and 239, right of the keypad's third column, which ends
    // at 22 + 2 * 60 + 54 = 196.
    history_->CreateControl(this, kHistoryId, QRect(217, kKeypadTop + 43, 24, 24));
    history_->SetImages(3206, 3207, 3207, skin);
    history_->SetToolTipText("呼出历史记录");
    addContact_->CreateControl(this, kAddContactId, QRect(217, kKeypadTop + 79, 24, 24));
    addContact_->SetImages(3208, 3209, 3209, skin);
    addContact_->SetToolTipText("添加联系人");
    mobile_->CreateControl(this, kMobileId, QRect(219, kKeypadTop + 121, 20, 20));
    mobile_->LoadStdImage(3045, skin);

    // The call row starts at 272, under the keypad's last row, which ends at 118 + 3 * 38 + 34 =
    // 266.
    dial_->CreateControl(this, kDialId, QRect(22, 272, 112, 34));
    // The dial button starts with the SIP-mode pictures; shownSipMode_ records this.
    SetCallModeButton(true);
    hangUp_->CreateControl(this, kHangUpId, QRect(142, 272, 64, 34));
    hangUp_->LoadStdImage(3016, skin);
    hangUp_->SetToolTipText("点击挂断");
    callMode_->CreateControl(this, kCallModeId, QRect(216, 277, 24, 24));
    callMode_->LoadStdImage(3144, skin);
    callMode_->SetToolTipText("点击更换呼叫方式");

    speaker_->CreateControl(this, kSpeakerId, QRect(20, 314, 24, 24));
    speaker_->SetBitmaps(skin, 2516, 2517, 2518, 0xFFFFFF);
    playbackSlider_->CreateControl(this, kPlaybackSliderId, QRect(46, 314, 64, 24));
    microphone_->CreateControl(this, kMicrophoneId, QRect(130, 314, 24, 24));
    microphone_->SetBitmaps(skin, 2520, 2521, 2522, 0xFFFFFF);
    recordSlider_->CreateControl(this, kRecordSliderId, QRect(156, 314, 64, 24));
    for (VSliderCtrl* s : {playbackSlider_, recordSlider_}) {
        s->SetUiPoster(service_.PostToUi());
        s->SetChannelBitmaps(ProgramModule().LoadBitmap(188), ProgramModule().LoadBitmap(188));
        s->SetThumbBitmaps(ProgramModule().LoadBitmap(189), ProgramModule().LoadBitmap(189));
    }
    // These are only starting positions: InitAudio, run below, centres a slider that finds no
    // volume control.
    playbackSlider_->SetPos(65);
    recordSlider_->SetPos(80);
    InitAudio(-1, -1);

    mobileLink_->CreateControl(this, kMobileLinkId, QRect(22, 346, 100, 16));
    callDetailLink_->CreateControl(this, kCallDetailLinkId, QRect(142, 346, 110, 16));
    mobileLink_->SetText("手机版下载");
    callDetailLink_->SetText("历史记录查询");
    for (CLabel* link : {mobileLink_, callDetailLink_}) {
        link->SetTransparent(TRUE).SetLink(TRUE, TRUE).SetLinkCursor(Qt::PointingHandCursor);
    }

    // The offer strips get the row between the status line and the keypad; the dialed-number
    // list drops from the number box over everything else (made later, so stacked above).
    offer_ = std::make_unique<CAutoAddDialedNumberDlg>(service_, this);
    offer_->setAttribute(Qt::WA_ShowWithoutActivating);
    offer_->Create(this, true);
    // (15, 66) puts the strip in the free row between the status line and the keypad.
    offer_->move(15, kOfferTop);
    offer_->ShowWindow(SW_HIDE);
    // The list uses the service's call history, which the list's constructor loads.
    historyList_ = std::make_unique<CCallHistoryCtrl>(service_.History(), this);
    // Child pages shown over the panel leave the focus (and the selection) in the number box.
    historyList_->setAttribute(Qt::WA_ShowWithoutActivating);
    historyList_->Create(this, true);
    // (14, 42) is the number box's left edge and its bottom (10 + 32), so the list hangs right
    // under the box.
    historyList_->move(14, 42);
    historyList_->ShowWindow(SW_HIDE);
    rules_ = std::make_unique<DialRuleDlg>(this);
    rules_->Create(this);
    rules_->ShowWindow(SW_HIDE);

    // The buttons never take the focus from the number box: its caret and selection stay where
    // the user left them, and typing goes on after a click.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        button->setFocusPolicy(Qt::NoFocus);
    }
    // The service is attached only once every control its calls touch exists.
    service_.AttachView(this);
    number_->setFocus();
    return TRUE;
}

void DialPanel::showEvent(QShowEvent* event) {
    CBitmapDialog::showEvent(event);
    // Each show puts the focus back in the number box.
    number_->setFocus();
}

bool DialPanel::OnNumberKey(QKeyEvent* e) {
    service_.CheckUiThread();
    // The clear button is set from the text as it is before this key is applied.
    SetClearButton(!number_->text().isEmpty());
    const int key = e->key();
    // Delete acts like backspace: both remove the selection or the character before the caret,
    // never the one after it.
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        OnBackspace();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        service_.OnEnter();
        return true;
    }
    // Down never moves the caret; it only moves the focus into the dialed list while the list is
    // shown.
    if (key == Qt::Key_Down) {
        if (historyList_->IsWindowVisible()) {
            historyList_->List().setFocus();
        }
        return true;
    }
    // e.g. Qt::Key_7 minus Qt::Key_0 gives 7, the same index the keypad buttons pass to OnKey.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        // Shift with a digit key still gives the digit.
        OnKey(key - Qt::Key_0);
        return true;
    }
    // Paste, caret moves and any Ctrl combination go back to QLineEdit, so pasted text does not
    // pass the IsNumberBoxChar test below.
    if (e->matches(QKeySequence::Paste) || key == Qt::Key_Left || key == Qt::Key_Right ||
        key == Qt::Key_Home || key == Qt::Key_End || (e->modifiers() & Qt::ControlModifier)) {
        return false;  // editing keys and pasting keep working
    }
    const QString text = e->text();
    // Only a single ASCII character accepted by IsNumberBoxChar gets through; e.g. an accented or
    // Chinese character fails the 0x7F test.
    if (text.size() != 1 || text[0].unicode() > 0x7F ||
        !IsNumberBoxChar(static_cast<char>(text[0].unicode()))) {
        return true;  // every other character is swallowed
    }
    const char c = static_cast<char>(text[0].unicode());
    // A disabled box does not take the character, but it still goes to OnTypedDtmf.
    if (number_->isEnabled()) {
        number_->insert(text);
    }
    service_.OnTypedDtmf(c);
    return true;
}

void DialPanel::OnBackspace() {
    // A disabled box ignores backspace and the clear button entirely, key click included.
    if (!number_->isEnabled()) {
        return;
    }
    if (number_->hasSelectedText()) {
        number_->del();
    } else {
        number_->backspace();
    }
    number_->setFocus();
    service_.PlayKeyClick();
    SetClearButton(!number_->text().isEmpty());
}

void DialPanel::SetClearButton(bool hasText) {
    const int id = hasText ? 2541 : 2540;
    clear_->SetBitmaps(SkinModule(), id, id, id, 255);
}

void DialPanel::SetCallModeButton(bool sipMode) {
    service_.CheckUiThread();
    // shownSipMode_ records the mode the button now shows; the tooltip below is the same in both
    // modes.
    shownSipMode_ = sipMode;
    if (sipMode) {
        dial_->SetImages(3142, 3145, 3142, SkinModule());
    } else {
        dial_->SetImages(3143, 3146, 3143, SkinModule());
    }
    dial_->SetToolTipText("点击直接发起呼叫");
}

void DialPanel::ShowDialRules() {
    service_.CheckUiThread();
    // A rules dialog already shown stays where it is.
    if (rules_->IsWindowVisible()) {
        return;
    }
    // mapToGlobal gives the placeholder's screen position, which move takes here.
    rules_->move(rulePlace_->mapToGlobal(QPoint(0, 0)));
    rules_->ShowWindow(SW_SHOW);
    // Showing the rules closes the dialed list.
    historyList_->ShowWindow(SW_HIDE);
}

void DialPanel::InitAudio(int playbackDevice, int recordDevice) {
    service_.CheckUiThread();
    // One connection for all four controls: without a sound server it is tried once, not four times.
    const std::shared_ptr<mixer::MixerBackend> backend = mixer::SharedMixerBackend();
    // A slider without a volume control stays disabled with its thumb in the middle.
    const auto middle = [](VSliderCtrl* slider) {
        // e.g. a 0..100 range puts the thumb at 50; for an odd sum the integer division rounds
        // down.
        slider->SetPos((slider->GetRangeMin() + slider->GetRangeMax()) / 2);
    };
    // Playback tries the speakers' wave-out control first and then the headphones'; the thumb is
    // centred only when both fail.
    if (!playbackSlider_->Init(playbackDevice, mixer::kDstSpeakers, mixer::kSrcWaveOut, backend) &&
        !playbackSlider_->Init(playbackDevice, mixer::kDstHeadphones, mixer::kSrcWaveOut, backend)) {
        middle(playbackSlider_);
    }
    if (!recordSlider_->Init(recordDevice, mixer::kDstWaveIn, mixer::kSrcMicrophone, backend)) {
        middle(recordSlider_);
    }
    // The mute controls are closed before each Init, so a second InitAudio for other devices does
    // not leave the old ones open.
    playbackMute_.Close();
    recordMute_.Close();
    playbackMute_.Init(playbackDevice, this, mixer::kDstSpeakers, mixer::kSrcWaveOut, backend);
    recordMute_.Init(recordDevice, this, mixer::kDstWaveIn, mixer::kSrcMicrophone, backend);
    // A mute that cannot be read leaves the microphone as it was.
    if (recordMute_.found) {
        const int muted = recordMute_.GetMute();
        // 0 turns the service's microphone on and any other non-negative value turns it off; a
        // negative value changes nothing.
        if (muted >= 0) {
            service_.SetMicrophoneOn(muted == 0);
            SetMicrophoneButton();
        }
    }
    // The service gets the same device numbers after the panel's own controls are set up.
    service_.InitAudio(playbackDevice, recordDevice);
}

void DialPanel::SetMicrophoneButton() {
    // Only the normal picture follows the state (2520 on, 2523 off); hover and pressed stay the
    // same.
    microphone_->SetBitmaps(SkinModule(), service_.MicrophoneOn() ? 2520 : 2523, 2521, 2522, 0xFFFFFF);
}

LRESULT DialPanel::OnRaise(WPARAM, LPARAM lParam) {
    // Only a raise carrying the number box's id raises the main window; any other value is
    // answered with 0 and ignored.
    if (lParam == kNumberId) {
        service_.RaiseMainWindow();
    }
    return 0;
}

BOOL DialPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    service_.CheckUiThread();
    // Only clicks are handled here; every other notification goes to the base class.
    if (HIWORD(wParam) != BN_CLICKED) {
        return CBitmapDialog::OnCommand(wParam, lParam);
    }
    const int id = LOWORD(wParam);
    // A keypad id gives its index in kKeyIds, which is the value OnKey takes: 10 for "*", 11 for
    // "#".
    for (int n = 0; n < 12; ++n) {
        if (kKeyIds[n] == id) {
            OnKey(n);
            return TRUE;
        }
    }
    switch (id) {
        case kBackspaceId:
        // The clear button does what backspace does: it removes the selection or one character,
        // not the whole number.
        case kClearId:
            OnBackspace();
            return TRUE;
        case kDialId:
            service_.OnDial();
            return TRUE;
        case kHangUpId:
            service_.OnHangUp();
            return TRUE;
        case kCallModeId:
            // The service's mode is flipped first and the button reads it back, so the button
            // shows whatever mode the service ends with.
            service_.SetCallMode(!service_.CallMode());
            SetCallModeButton(service_.CallMode());
            return TRUE;
        case kSpeakerId:
            // ToggleSpeaker's result picks the pictures: true gets the normal set, false the set
            // whose normal and hover are the same.
            if (service_.ToggleSpeaker()) {
                speaker_->SetBitmaps(SkinModule(), 2516, 2517, 2518, 0xFFFFFF);
            } else {
                speaker_->SetBitmaps(SkinModule(), 2519, 2519, 2518, 0xFFFFFF);
            }
            return TRUE;
        case kMicrophoneId:
            service_.ToggleMicrophone();
            SetMicrophoneButton();
            return TRUE;
        case kHistoryId:
            // The list toggles, but while a line is active a click only hides it.
            historyList_->ShowWindow(historyList_->IsWindowVisible() || service_.HasActiveLine() ? SW_HIDE
                                                                                                 : SW_SHOW);
            return TRUE;
        case kAddContactId: {
            std::string text = NumberText();
            // Text longer than 12 characters is not offered as a number; the hook then gets an
            // empty string.
            if (text.size() > 12) {
                text.clear();
            }
            if (service_.Hooks().addContact) {
                service_.Hooks().addContact(text);
            }
            return TRUE;
        }
        default:
            return CBitmapDialog::OnCommand(wParam, lParam);
    }
}

BOOL DialPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    service_.CheckUiThread();
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == NM_LINKCLICK) {
        if (header->idFrom == kMobileLinkId) {
            // The mobile link opens the service's download address here; the call-detail link
            // leaves the opening to the service.
            OpenLink(QUrl(QString::fromStdString(service_.MobileDownloadUrl())));
            return TRUE;
        }
        if (header->idFrom == kCallDetailLinkId) {
            service_.OpenCallDetailPage();
            return TRUE;
        }
    }
    return CBitmapDialog::OnNotify(wParam, lParam, result);
}

void DialPanel::mousePressEvent(QMouseEvent* event) {
    // A press that reaches the panel closes the dialed list before the base class handles it.
    historyList_->ShowWindow(SW_HIDE);
    CBitmapDialog::mousePressEvent(event);
}

// ------------------------------------------------------------------ DialView

void DialPanel::SetStatusText(const std::string& text) {
    service_.CheckUiThread();
    status_->SetText(text);
}
void DialPanel::ShowStatusLabel(bool show) {
    service_.CheckUiThread();
    status_->ShowWindow(show ? SW_SHOW : SW_HIDE);
}
std::string DialPanel::NumberText() {
    return number_->text().toStdString();
}
void DialPanel::SetNumberText(const std::string& text) {
    service_.CheckUiThread();
    // CNumberEdit::SetWindowText changes the shown text and text_ together, and here it does so
    // even when the box is disabled.
    number_->SetWindowText(text);
    SetClearButton(!text.empty());
}
void DialPanel::ClearNumber() {
    service_.CheckUiThread();
    // A disabled box keeps its text, but the clear button still shows the empty picture.
    if (number_->isEnabled()) {
        number_->SetWindowText("");
    }
    SetClearButton(false);
}
void DialPanel::InsertAtCaret(char c) {
    service_.CheckUiThread();
    if (number_->isEnabled()) {
        // QLineEdit::insert puts the character at the caret, replacing any selected text.
        number_->insert(QString(QChar(c)));
        number_->setFocus();
    }
    // The clear button shows text even when a disabled box took nothing.
    SetClearButton(true);
}
void DialPanel::ShowStrip(Strip strip, const std::string& number) {
    service_.CheckUiThread();
    switch (strip) {
        // None only hides the strip; unlike the strip's own Dismiss, it does not show the status
        // label again.
        case Strip::None:
            offer_->ShowWindow(SW_HIDE);
            return;
        case Strip::Number:
            offer_->SetNumber(number);
            break;
        case Strip::LowBalance:
            offer_->ShowLowBalance();
            break;
    }
    offer_->ShowWindow(SW_SHOW);
    // stackUnder keeps the dialed list above a freshly shown strip where the two overlap.
    offer_->stackUnder(historyList_.get());
}
void DialPanel::HideLowBalanceOffer() {
    service_.CheckUiThread();
    offer_->HideLowBalance();
}
bool DialPanel::IsDialedListVisible() {
    return historyList_->IsWindowVisible();
}
void DialPanel::ShowDialedList(bool show) {
    service_.CheckUiThread();
    historyList_->ShowWindow(show ? SW_SHOW : SW_HIDE);
    if (show) {
        // raise puts the list back above the strip and the other siblings each time it is shown.
        historyList_->raise();
    }
}
void DialPanel::ShowVideoWindow(uintptr_t& localWindow, uintptr_t& remoteWindow) {
    service_.CheckUiThread();
    // Create runs on every call; the two out-parameters then receive the native handles of the
    // local and remote pictures.
    videoWindow_->Create();
    localWindow = videoWindow_->LocalPicture().Handle();
    remoteWindow = videoWindow_->RemotePicture().Handle();
}

// ------------------------------------------------------------------ factory

std::unique_ptr<DialPanel> CreateDialPanel(DialService& service, CWnd* parent) {
    // The call's sounds are the skin library's key tones and announcements and the program's own.
    service.SetSoundLoader([](bool skin, int id) {
        // The flag picks the library, true for the skin module and false for the program's; the
        // wave's bytes are copied into a std::string, so an empty wave gives an empty string.
        const QByteArray wave = (skin ? SkinModule() : ProgramModule()).LoadWave(id);
        return std::string(wave.constData(), static_cast<std::size_t>(wave.size()));
    });
    auto panel = std::make_unique<DialPanel>(service, parent);
    panel->Create(parent, parent != nullptr);
    return panel;
}
