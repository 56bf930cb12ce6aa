// The audio device test against a private PulseAudio daemon with null devices: the dialog lists
// the voice engine's devices, its tone reaches the chosen speaker (heard on the sink's monitor),
// and its meter moves when a tone is played into the chosen microphone.
#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include "options/AudioTestSignals.h"
#include "options/CAudioSettingDlg.h"
#include "sonarel/AudioDeviceList.h"
#include "tests/support/PulseDaemon.h"
#include "tests/ui/UiTestSupport.h"

namespace {

// Runs the UI thread's events until `done` or 30 s have passed.
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 30000) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

pa_simple* OpenStream(const char* device, pa_stream_direction_t direction) {
    const pa_sample_spec format{PA_SAMPLE_U8, 11025, 1};
    int error = 0;
    return pa_simple_new(nullptr, "quillo-test", direction, device, "test", &format, nullptr, nullptr,
                         &error);
}

int EntryOf(QComboBox& list, const std::string& description) {
    return list.findText(QString::fromStdString(description));
}

class AudioTestPulse : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::HaveProgram("pulseaudio")) {
            GTEST_SKIP() << "pulseaudio is not installed";
        }
        ASSERT_TRUE(daemon_.Start(std::string(QUILLO_SOURCE_DIR) + "/tests/options/audiotest.pa"))
            << daemon_.Log();
    }
    void TearDown() override { daemon_.Stop(); }
    testsupport::PulseDaemon daemon_;
};

TEST_F(AudioTestPulse, TheToneReachesTheChosenSpeaker) {
    CAudioSettingDlg dlg;
    dlg.Create();
    EXPECT_TRUE(dlg.NoticeText().empty());
    EXPECT_EQ(dlg.PlaybackList().count(), static_cast<int>(ListAudioDevices(false).size()) + 1);
    const int speaker = EntryOf(dlg.PlaybackList(), "QuilloSpeaker");
    ASSERT_GT(speaker, 0);
    dlg.PlaybackList().setCurrentIndex(speaker);

    // Listen on the speaker's monitor while the tone plays.
    pa_simple* monitor = OpenStream("quillo_speaker.monitor", PA_STREAM_RECORD);
    ASSERT_NE(monitor, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> loudest{0};
    std::thread listener([&] {
        std::vector<std::uint8_t> block(1024);
        int error = 0;
        while (!stop.load() && pa_simple_read(monitor, block.data(), block.size(), &error) >= 0) {
            for (std::uint8_t b : block) {
                loudest = std::max(loudest.load(), std::abs(int(b) - 128));
            }
        }
    });
    dlg.ToneButton().click();
    EXPECT_TRUE(dlg.Playing());
    EXPECT_FALSE(dlg.ToneButton().isEnabled()) << "a second press cannot start it twice";
    EXPECT_FALSE(dlg.PlaybackList().isEnabled());
    SaveScreenshot(dlg, "audio_test_playing");
    EXPECT_TRUE(WaitFor([&] { return loudest.load() >= 60; })) << "loudest " << loudest.load();
    EXPECT_TRUE(WaitFor([&] { return dlg.ToneButton().isEnabled(); })) << "the tone ends by itself";
    EXPECT_TRUE(dlg.PlaybackList().isEnabled());
    stop = true;
    listener.join();
    pa_simple_free(monitor);

    dlg.OnOK();
    EXPECT_EQ(dlg.playbackDevice, speaker - 1);
}

TEST_F(AudioTestPulse, TheMeterMovesWhenTheMicrophoneHearsATone) {
    CAudioSettingDlg dlg;
    dlg.Create();
    const int mic = EntryOf(dlg.RecordList(), "Monitor of QuilloMicFeed");
    ASSERT_GT(mic, 0) << "record devices: " << dlg.RecordList().count();
    dlg.RecordList().setCurrentIndex(mic);
    dlg.RecordButton().click();
    ASSERT_TRUE(dlg.Recording());
    EXPECT_EQ(dlg.RecordButton().text().toStdString(), "停止");
    EXPECT_TRUE(dlg.MeterShown());
    EXPECT_FALSE(dlg.RecordList().isEnabled());

    // Silence first: the meter stays at 0. Then a loud tone into the microphone.
    ASSERT_TRUE(WaitFor([&] { return dlg.MeasuredBlocks() >= 3; }));
    dlg.UpdateControls();
    EXPECT_EQ(dlg.MeterLevel(), 0) << "the microphone hears nothing";
    pa_simple* feed = OpenStream("quillo_mic_feed", PA_STREAM_PLAYBACK);
    ASSERT_NE(feed, nullptr);
    std::atomic<bool> stop{false};
    std::thread player([&] {
        // A sine at half of full scale (6 dB below it): level about 70 on the 40 dB bar.
        std::vector<std::uint8_t> loud(1100);
        for (std::size_t i = 0; i < loud.size(); ++i) {
            loud[i] = static_cast<std::uint8_t>(128 + std::lround(64 * std::sin(i * 2 * M_PI / 25)));
        }
        int error = 0;
        while (!stop.load() && pa_simple_write(feed, loud.data(), loud.size(), &error) >= 0) {
        }
    });
    EXPECT_TRUE(WaitFor([&] { return dlg.MeterLevel() >= 60; })) << "level " << dlg.MeterLevel();
    SaveScreenshot(dlg, "audio_test_recording");
    stop = true;
    player.join();
    pa_simple_free(feed);

    dlg.RecordButton().click();
    EXPECT_FALSE(dlg.Recording());
    EXPECT_EQ(dlg.RecordButton().text().toStdString(), "测试");
    EXPECT_FALSE(dlg.MeterShown());
    dlg.OnOK();
    EXPECT_EQ(dlg.recordDevice, mic - 1);
}

// The sound server's recording streams (source outputs) as `pactl` lists them; -1 when it cannot
// be asked.
int RecordingStreams() {
    FILE* pactl = ::popen("pactl list short source-outputs 2>/dev/null", "r");
    if (!pactl) {
        return -1;
    }
    int lines = 0;
    for (int c; (c = std::fgetc(pactl)) != EOF;) {
        lines += c == '\n';
    }
    return ::pclose(pactl) == 0 ? lines : -1;
}

TEST_F(AudioTestPulse, ClosingWhileRecordingStopsTheDevice) {
    if (!testsupport::HaveProgram("pactl")) {
        GTEST_SKIP() << "pactl is not installed";
    }
    ASSERT_EQ(RecordingStreams(), 0);
    auto dlg = std::make_unique<CAudioSettingDlg>();
    dlg->Create();
    dlg->RecordButton().click();
    ASSERT_TRUE(dlg->Recording());
    ASSERT_TRUE(WaitFor([] { return RecordingStreams() == 1; })) << "recording opened no stream";
    dlg.reset();  // would hang or crash if the recording thread outlived its dialog
    EXPECT_TRUE(WaitFor([] { return RecordingStreams() == 0; })) << "the microphone is still open";
}

}  // namespace
