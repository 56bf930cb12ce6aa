// The audio device test dialog.
#include "options/CAudioSettingDlg.h"

#include "app/MessageBoxService.h"
#include "options/AudioTestSignals.h"
#include "ui/ResourceModule.h"
#include "ui/SharedResources.h"

namespace {

// This entry heads both lists and stands for the default device, so list entry i above 0 is device
// i - 1 of the listed devices.
constexpr const char* kDefaultEntry = "主声音驱动程序";
constexpr const char* kOpenFailed = "打开该音频设备出错。";

QLabel* MakeLabel(QWidget* parent, const QRect& rect, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(rect);
    return label;
}

// The list gets the default entry first and then one entry per device in the given order, with the
// default entry selected; an empty device list still leaves one usable entry.
void FillList(QComboBox& list, const std::vector<AudioDeviceEntry>& devices) {
    list.addItem(QString::fromUtf8(kDefaultEntry));
    for (const AudioDeviceEntry& device : devices) {
        list.addItem(QString::fromStdString(device.description));
    }
    list.setCurrentIndex(0);
}

}  // namespace

CAudioSettingDlg::CAudioSettingDlg(QWidget* parent) : CExDialog(223, parent) {
    resize(MapDialogRect(QRect(0, 0, 230, 150)).size());
    MakeLabel(this, MapDialogRect(QRect(10, 22, 150, 9)), "请选择音频播放设备");
    playbackList_ = new QComboBox(this);
    playbackList_->setGeometry(MapDialogRect(QRect(10, 33, 160, 14)));
    toneButton_ = new QPushButton(QString::fromUtf8("测试"), this);
    toneButton_->setGeometry(MapDialogRect(QRect(176, 33, 44, 14)));
    MakeLabel(this, MapDialogRect(QRect(10, 54, 150, 9)), "请选择音频输入设备");
    recordList_ = new QComboBox(this);
    recordList_->setGeometry(MapDialogRect(QRect(10, 65, 160, 14)));
    recordButton_ = new QPushButton(QString::fromUtf8("测试"), this);
    recordButton_->setGeometry(MapDialogRect(QRect(176, 65, 44, 14)));
    meterLabel_ = MakeLabel(this, MapDialogRect(QRect(10, 86, 50, 9)), "麦克风音量：");
    meter_ = new QProgressBar(this);
    meter_->setGeometry(MapDialogRect(QRect(62, 86, 158, 9)));
    meter_->setRange(0, 100);
    meter_->setTextVisible(false);
    notice_ = MakeLabel(this, MapDialogRect(QRect(10, 100, 210, 20)), "");
    notice_->setWordWrap(true);
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setGeometry(MapDialogRect(QRect(116, 128, 50, 14)));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    cancel->setGeometry(MapDialogRect(QRect(170, 128, 50, 14)));
    closeButton_.CreateControl(this, 1004, MapDialogRect(QRect(200, 0, 23, 11)));
    QObject::connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    QObject::connect(toneButton_, &QPushButton::clicked, this, [this] { OnToneButton(); });
    QObject::connect(recordButton_, &QPushButton::clicked, this, [this] { OnRecordButton(); });
}

CAudioSettingDlg::~CAudioSettingDlg() = default;  // the streams stop and close their devices

BOOL CAudioSettingDlg::OnInitDialog() {
    CExDialog::OnInitDialog();
    title = QString::fromUtf8("音频检测");
    setWindowTitle(title);
    closeButton_.LoadStdImage(3006, SkinModule());
    // True lists recording devices and false playback devices; an empty result leaves only the
    // default entry in that list.
    recordDevices_ = ListSoundDevices(true);
    playbackDevices_ = ListSoundDevices(false);
    FillList(*recordList_, recordDevices_);
    FillList(*playbackList_, playbackDevices_);
    if (recordDevices_.empty() || playbackDevices_.empty()) {
        // Not an error to report in a box: the default devices are still tried.
        notice_->setText(QString::fromUtf8("未能列出声音设备（声音服务器没有应答），将使用默认设备。"));
    }
    // The tone is built once per dialog and handed to every tone test.
    tone_ = audiotest::MakeTestTone();
    // UpdateControls runs first so the meter and its label start hidden; MatchDevices then sets
    // both ids from the default entries just selected.
    UpdateControls();
    MatchDevices();
    return TRUE;
}

void CAudioSettingDlg::MatchDevices() {
    // The ids follow whatever entries are selected now; header comment gives -1 as the default
    // device, which is entry 0.
    playbackDevice = audiotest::DeviceIdOfEntry(playbackList_->currentIndex(), playbackDevices_.size());
    recordDevice = audiotest::DeviceIdOfEntry(recordList_->currentIndex(), recordDevices_.size());
}

// An id outside the list, such as -1 for the default entry, gives an empty name, which the streams
// take as the server's default device.
std::string CAudioSettingDlg::DeviceName(const std::vector<AudioDeviceEntry>& devices, int id) const {
    return id >= 0 && static_cast<std::size_t>(id) < devices.size()
               ? devices[static_cast<std::size_t>(id)].name
               : std::string();
}

void CAudioSettingDlg::OnOK() {
    MatchDevices();
    EndDialog(IDOK);
}

void CAudioSettingDlg::OnToneButton() {
    // A second press while the tone plays is ignored; the button is also disabled then by
    // UpdateControls.
    if (streams_.Playing()) {
        return;
    }
    MatchDevices();
    if (!streams_.StartTone(DeviceName(playbackDevices_, playbackDevice), tone_)) {
        ShowMessageBox(kOpenFailed, "Quillo", MB_OK | MB_ICONERROR);
        return;
    }
    // The tone and recording tests share one 50 ms timer, about twenty control updates a second;
    // setting it again while it runs only restarts it.
    SetTimer(kPollTimer, 50);
    UpdateControls();
}

void CAudioSettingDlg::OnRecordButton() {
    if (streams_.Recording()) {
        // Stopping needs no device; the following UpdateControls also kills the timer unless the
        // tone still plays.
        streams_.StopRecording();
    } else {
        MatchDevices();
        if (!streams_.StartRecording(DeviceName(recordDevices_, recordDevice))) {
            ShowMessageBox(kOpenFailed, "Quillo", MB_OK | MB_ICONERROR);
            return;
        }
        // The meter starts at zero so a previous test's last level is not shown before the first
        // new block is measured.
        meter_->setValue(0);
        SetTimer(kPollTimer, 50);
    }
    UpdateControls();
}

// The streams change state on their own threads; this reads them on the window's thread, so the
// controls follow the tone ending or the recording stopping without any callback from those
// threads.
void CAudioSettingDlg::UpdateControls() {
    const bool recording = streams_.Recording();
    const bool playing = streams_.Playing();
    recordList_->setEnabled(!recording);
    recordButton_->setText(QString::fromUtf8(recording ? "停止" : "测试"));
    meter_->setVisible(recording);
    meterLabel_->setVisible(recording);
    if (recording) {
        meter_->setValue(streams_.Level());
    }
    playbackList_->setEnabled(!playing);
    toneButton_->setEnabled(!playing);
    if (!recording && !playing) {
        // The timer stops itself once neither test runs, so a finished tone ends the polling with
        // no extra call.
        KillTimer(kPollTimer);
    }
}

void CAudioSettingDlg::OnTimer(UINT_PTR id) {
    if (id == kPollTimer) {
        UpdateControls();
    }
}

BOOL CAudioSettingDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Id 1004 is the skinned close button created in the constructor; it closes like Cancel, so
    // the chosen ids are not updated.
    if (LOWORD(wParam) == 1004) {
        OnCancel();
        return TRUE;
    }
    return CExDialog::OnCommand(wParam, lParam);
}
