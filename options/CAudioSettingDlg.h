// The audio device test ("音频检测"): the sound server's playback and recording devices (the same
// lists and ids as the voice engine and the mixer), a test tone on the chosen playback device and
// a level meter fed by the chosen recording device. On OK the caller reads the chosen device ids
// (-1 for the default device) and binds the dial panel's audio to them.
//
//   playback:  idle --测试--> playing --tone ended--> idle
//   recording: idle --测试--> recording --停止 / closed / device gone--> idle
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "core/dial/AudioDevices.h"
#include "options/AudioTestStreams.h"
#include "ui/CExDialog.h"
#include "ui/CGdipButton.h"

class CAudioSettingDlg : public CExDialog {
public:
    static constexpr UINT_PTR kPollTimer = 1;
    static constexpr int kPlaybackList = 1095;
    static constexpr int kToneButton = 1116;
    static constexpr int kRecordList = 1094;
    static constexpr int kRecordButton = 1117;

    explicit CAudioSettingDlg(QWidget* parent = nullptr);
    ~CAudioSettingDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // Chosen after OnOK (and on the way): -1 is the default device.
    int recordDevice = -1;
    int playbackDevice = -1;

    void OnToneButton();
    void OnRecordButton();
    // Reads the streams' state into the controls (the poll timer does it while a test runs).
    void UpdateControls();

    bool Playing() const { return streams_.Playing(); }
    bool Recording() const { return streams_.Recording(); }
    int MeterLevel() const { return meter_->value(); }
    // Recorded blocks measured since the recording test started.
    int MeasuredBlocks() const { return streams_.Blocks(); }
    bool MeterShown() const { return meter_->isVisibleTo(this); }
    QComboBox& PlaybackList() { return *playbackList_; }
    QComboBox& RecordList() { return *recordList_; }
    QPushButton& ToneButton() { return *toneButton_; }
    QPushButton& RecordButton() { return *recordButton_; }
    std::string NoticeText() const { return notice_->text().toStdString(); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;

private:
    void MatchDevices();
    std::string DeviceName(const std::vector<AudioDeviceEntry>& devices, int id) const;

    CGdipButton closeButton_;
    std::vector<AudioDeviceEntry> playbackDevices_, recordDevices_;
    std::vector<std::uint8_t> tone_;
    audiotest::AudioTestStreams streams_;
    QComboBox* playbackList_;
    QComboBox* recordList_;
    QPushButton* toneButton_;
    QPushButton* recordButton_;
    QProgressBar* meter_;
    QLabel* meterLabel_;
    QLabel* notice_;
};
