// The dial panel's sliders and mutes on a private PulseAudio daemon: bound at start to the default
// devices (or the stored preference), the microphone following the recording mute, the sliders
// and the server following each other; and on a machine without a sound server, disabled
// sliders, no mute controls and no message box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <thread>

#include "app/MessageBoxService.h"
#include "app/PreferenceSetting.h"
#include "mainwnd/dial/DialPanel.h"
#include "media/LocalAudioSetup.h"
#include "media/MediaManager.h"
#include "platform/RegistryStore.h"
#include "platform/mixer/PulseMixerBackend.h"
#include "sip/stack/SIP_Control.h"
#include "sonarel/SonarelEngine.h"
#include "tests/mainwnd/dial/TestDialService.h"
#include "tests/platform/mixer/Pactl.h"
#include "tests/support/PulseDaemon.h"
#include "ui/SharedResources.h"

namespace {

using namespace std::chrono_literals;

// Polls the condition until it holds or 20 seconds have passed, and returns false only on timeout.
// Each round lets the Qt event loop run for up to 10 ms and then sleeps 5 ms. The test thread owns
// the event loop, so without the processEvents call nothing the panel does through queued events
// could run while the test waits.
bool Eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class DialAudio : public ::testing::Test {
protected:
    // The message box and settings globals go in first, before anything that might use them. env
    // must be filled in before MediaManager is built from it, because the manager is constructed
    // from env.
    void SetUp() override {
        SetMessageBoxService(&boxes);
        g_settings = &settings;
        engine.Init();
        engine.UseTestBackend(true);
        env.engine = &engine;
        env.localSetup = &setup;
        // The pinhole step ignores both endpoints and the cancel flag and returns 0 at once, so no
        // network work happens during these tests.
        env.pinhole = [](const PinholeEndpoint&, const PinholeEndpoint&, const std::atomic<bool>&) {
            return 0;
        };
        media = std::make_unique<MediaManager>(env);
    }
    // Teardown runs in reverse order of construction. The panel goes first, then the dial service
    // that refers to *media, then the media manager, and only then the globals they read.
    void TearDown() override {
        events.reset();
        dial.reset();
        media.reset();
        g_settings = nullptr;
        SetMessageBoxService(nullptr);
        // The cast takes a second reference to the backend, so the wait below can still watch it
        // after used drops the fixture's reference. If the backend is not a PulseMixerBackend, the
        // cast gives null and there is no wait.
        const auto shared = std::dynamic_pointer_cast<mixer::PulseMixerBackend>(used);
        used.reset();
        daemon.Stop();
        // The next test's panel must not find this test's connection still marked as live.
        if (shared) {
            EXPECT_TRUE(Eventually([&] { return !shared->Connected(); }));
        }
    }
    // Returns false only when a program is missing, so the test can skip. A daemon that fails to
    // start is reported through EXPECT with its log, but the function still returns true, and the
    // test then fails on its own assertions.
    bool StartDaemon() {
        if (!testsupport::HaveProgram("pulseaudio") || !testsupport::HaveProgram("pactl")) {
            return false;
        }
        EXPECT_TRUE(daemon.Start(std::string(QUILLO_SOURCE_DIR) + "/tests/platform/mixer/mixer.pa"))
            << daemon.Log();
        return true;
    }
    // Takes the shared mixer backend into used before building the dial service and the panel, so
    // TearDown can wait for that backend's connection to drop. The returned panel is owned by
    // events and stays valid until TearDown resets it.
    DialPanel& MakePanel() {
        used = mixer::SharedMixerBackend();
        dial = std::make_unique<TestDialService>(sip, *media, setup, &settings);
        events = CreateDialPanel(*dial->service, nullptr);
        auto* panel = events.get();
        panel->show();
        return *panel;
    }
    // Focuses the slider so the synthetic key clicks reach it. Each click is one key press on that
    // slider.
    static void Press(VSliderCtrl& slider, Qt::Key key, int times) {
        slider.setFocus();
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(&slider, key);
        }
    }

    RecordingMessageBoxService boxes;
    PreferenceSetting settings;
    SonarelEngine engine;
    // The STUN probe stub always returns an empty result, and the local address is 0x7f000001, the
    // IPv4 loopback 127.0.0.1.
    LocalSetup setup{[](const StunAddress&, uint16_t) { return StunNatResult{}; },
                     [] { return 0x7f000001u; }};
    MediaEnvironment env;
    std::unique_ptr<MediaManager> media;
    SIP_Control sip;
    testsupport::PulseDaemon daemon;
    std::shared_ptr<mixer::MixerBackend> used;
    std::unique_ptr<TestDialService> dial;
    std::unique_ptr<DialPanel> events;
};

TEST_F(DialAudio, SlidersAndTheServerFollowEachOther) {
    if (!StartDaemon()) {
        GTEST_SKIP() << "pulseaudio or pactl is not installed";
    }
    // With 32 steps of 2047 over 0..65535, the louder channel gives position 30000 / 2047 = 14.
    // The balance is (10000 − 30000) / 30000 = −0.667, with the minus sign marking the left
    // channel as louder.
    mixertest::Pactl("set-sink-volume quillo_mix_sink 30000 10000");
    // 20470 / 2047 = 10, the microphone position checked below.
    mixertest::Pactl("set-source-volume quillo_mix_mic 20470 20470");
    mixertest::Pactl("set-source-mute quillo_mix_mic 1");
    // Waits until the server reports the mute, so the panel reads the muted state when it is
    // built.
    ASSERT_TRUE(Eventually([] { return mixertest::PactlMuted("source", "quillo_mix_mic"); }));
    DialPanel& panel = MakePanel();

    VSliderCtrl& speaker = panel.PlaybackSlider();
    VSliderCtrl& microphone = panel.RecordSlider();
    ASSERT_NE(speaker.Mixer(), nullptr);
    ASSERT_NE(microphone.Mixer(), nullptr);
    EXPECT_EQ(speaker.Mixer()->Line().device, "quillo_mix_sink");
    EXPECT_EQ(microphone.Mixer()->Line().device, "quillo_mix_mic");
    EXPECT_TRUE(speaker.isEnabled());
    EXPECT_TRUE(microphone.isEnabled());
    EXPECT_EQ(speaker.GetRangeMax(), 32);
    EXPECT_EQ(speaker.GetPos(), 14);
    EXPECT_NEAR(speaker.Mixer()->balance, -0.667, 0.001);
    EXPECT_EQ(microphone.GetPos(), 10);
    EXPECT_TRUE(panel.PlaybackMute().found);
    ASSERT_TRUE(panel.RecordMute().found);
    EXPECT_EQ(panel.RecordMute().GetMute(), 1);
    EXPECT_EQ(panel.PlaybackMute().GetMute(), 0);
    EXPECT_FALSE(panel.Service().MicrophoneOn()) << "the microphone is muted on the server";

    // The slider writes both channels with the balance kept.
    Press(speaker, Qt::Key_Right, 2);
    // Two Right presses move position 14 to 16. The louder channel becomes 16 × 2047 = 32752, and
    // the other becomes 32752 × 10000 / 30000 ≈ 10917, so the balance is kept.
    ASSERT_TRUE(Eventually([] {
        return mixertest::PactlVolume("sink", "quillo_mix_sink") == std::vector<std::uint32_t>{32752, 10917};
    })) << testing::PrintToString(mixertest::PactlVolume("sink", "quillo_mix_sink"));
    // Ten Left presses take position 10 down to 0, which writes 0 to both channels.
    Press(microphone, Qt::Key_Left, 10);
    ASSERT_TRUE(Eventually([] {
        return mixertest::PactlVolume("source", "quillo_mix_mic") == std::vector<std::uint32_t>{0, 0};
    }));

    // Changes made elsewhere move the sliders.
    mixertest::Pactl("set-sink-volume quillo_mix_sink 8188 8188");
    // 8188 / 2047 = 4.
    ASSERT_TRUE(Eventually([&] { return speaker.GetPos() == 4; })) << speaker.GetPos();
    mixertest::Pactl("set-source-volume quillo_mix_mic 65536 65536");
    // 65536 / 2047 rounds down to 32, the top of the slider's range.
    ASSERT_TRUE(Eventually([&] { return microphone.GetPos() == 32; })) << microphone.GetPos();
    // None of the steps above may have raised a message box.
    EXPECT_TRUE(boxes.Requests().empty());
}

// "headsetusb" ends in "usb", so the recording control binds to the wave-in line itself. That line
// has no source type and one channel, rather than a microphone source line.
TEST_F(DialAudio, AStoredRecordingPreferenceEndingInUsbUsesTheWaveInLineItself) {
    if (!StartDaemon()) {
        GTEST_SKIP() << "pulseaudio or pactl is not installed";
    }
    platform::RegistryStore store;
    // The key is written to the run's own settings store, which main points at a temporary
    // XDG_CONFIG_HOME.
    ASSERT_TRUE(
        store.CreateKeyAndSetValue("Software\\Microsoft\\Multimedia\\Sound Mapper", "Record", "headsetusb"));
    DialPanel& panel = MakePanel();
    // The value is removed once the panel has read it, so later tests start with no stored
    // preference.
    ASSERT_TRUE(store.OpenKeyAndDeleteValue("Software\\Microsoft\\Multimedia\\Sound Mapper", "Record"));
    ASSERT_NE(panel.RecordSlider().Mixer(), nullptr);
    const mixer::MixerLine& line = panel.RecordSlider().Mixer()->Line();
    EXPECT_EQ(line.device, "quillo_usb_mic");
    EXPECT_TRUE(line.usb);
    EXPECT_EQ(line.sourceType, mixer::kSrcNone);
    EXPECT_EQ(panel.RecordSlider().Mixer()->channels, 1);
    // The speakers still use the default playback device.
    ASSERT_NE(panel.PlaybackSlider().Mixer(), nullptr);
    EXPECT_EQ(panel.PlaybackSlider().Mixer()->Line().device, "quillo_mix_sink");
    EXPECT_TRUE(panel.RecordMute().found);
    // The USB microphone is not muted, so the microphone counts as on.
    EXPECT_TRUE(panel.Service().MicrophoneOn());
}

// PULSE_SERVER names a socket in an empty temporary directory, so connecting finds no server. The
// variable is unset only after the panel has been built, because the connection attempt happens
// while the panel is made.
TEST_F(DialAudio, WithoutASoundServerTheSlidersAreDisabledAndNothingIsShown) {
    testsupport::TempDir nowhere;
    ::setenv("PULSE_SERVER", ("unix:" + nowhere.File("none")).c_str(), 1);
    DialPanel& panel = MakePanel();
    ::unsetenv("PULSE_SERVER");
    for (VSliderCtrl* slider : {&panel.PlaybackSlider(), &panel.RecordSlider()}) {
        EXPECT_FALSE(slider->isEnabled());
        EXPECT_EQ(slider->Mixer(), nullptr);
        // An unbound slider rests at the middle of its range.
        EXPECT_EQ(slider->GetPos(), (slider->GetRangeMin() + slider->GetRangeMax()) / 2);
    }
    EXPECT_FALSE(panel.PlaybackMute().found);
    EXPECT_FALSE(panel.RecordMute().found);
    // GetMute gives −1 when there is no mute control to read.
    EXPECT_EQ(panel.RecordMute().GetMute(), -1);
    EXPECT_TRUE(panel.Service().MicrophoneOn());
    EXPECT_TRUE(boxes.Requests().empty());
}

}  // namespace

// A QT_QPA_PLATFORM already set by the caller is kept; otherwise "offscreen" is used, so the
// widgets need no display. The temporary directory lives for the whole run, and the variables are
// set before QApplication and the tests start.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    testsupport::TempDir data;
    ::setenv("QUILLO_DATA_DIR", data.File("data").c_str(), 1);
    // The "Sound Mapper" preference lives in this run's own settings store.
    ::setenv("XDG_CONFIG_HOME", data.File("config").c_str(), 1);
    QApplication app(argc, argv);
    GetSharedResources();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
