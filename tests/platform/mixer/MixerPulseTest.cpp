// The PulseAudio mixer against a private daemon: its device lists match the voice engine's, its
// writes reach the server, changes made elsewhere come back through the listener, mutes are read,
// and without a server (or once it has gone) there is nothing to bind to.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/mixer/PulseMixerBackend.h"
#include "sonarel/AudioDeviceList.h"
#include "tests/platform/mixer/Pactl.h"
#include "tests/support/PulseDaemon.h"

namespace {

using mixer::DeviceKind;
using namespace std::chrono_literals;

// There is no Qt event loop here, so the wait only sleeps 10 ms between checks, up to 20 seconds.
bool Eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class MixerPulse : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp skips the test body. Connect waits up to 20 seconds, and a failure to
    // connect stops the test with the daemon's log.
    void SetUp() override {
        if (!testsupport::HaveProgram("pulseaudio") || !testsupport::HaveProgram("pactl")) {
            GTEST_SKIP() << "pulseaudio or pactl is not installed";
        }
        ASSERT_TRUE(daemon.Start(std::string(QUILLO_SOURCE_DIR) + "/tests/platform/mixer/mixer.pa"))
            << daemon.Log();
        backend = mixer::PulseMixerBackend::Connect(20s);
        ASSERT_TRUE(backend->Connected()) << daemon.Log();
    }
    void TearDown() override {
        // The backend is released while the daemon is still running.
        backend.reset();
        daemon.Stop();
    }

    testsupport::PulseDaemon daemon;
    std::shared_ptr<mixer::PulseMixerBackend> backend;
};

// The devices must come in the same order, with the same names and descriptions, as the voice
// engine's ListAudioDevices lists them. DefaultDevice is an index into that list.
TEST_F(MixerPulse, ListsTheDevicesInTheVoiceEnginesOrder) {
    for (DeviceKind kind : {DeviceKind::Playback, DeviceKind::Record}) {
        const std::vector<AudioDevice> engine = ListAudioDevices(kind == DeviceKind::Record);
        const std::vector<mixer::MixerDevice> ours = backend->Devices(kind);
        ASSERT_EQ(ours.size(), engine.size());
        for (std::size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i].name, engine[i].name) << i;
            EXPECT_EQ(ours[i].description, engine[i].description) << i;
        }
    }
    const auto sinks = backend->Devices(DeviceKind::Playback);
    const auto sources = backend->Devices(DeviceKind::Record);
    ASSERT_GE(backend->DefaultDevice(DeviceKind::Playback), 0);
    ASSERT_GE(backend->DefaultDevice(DeviceKind::Record), 0);
    EXPECT_EQ(sinks[static_cast<std::size_t>(backend->DefaultDevice(DeviceKind::Playback))].name,
              "quillo_mix_sink");
    EXPECT_EQ(sources[static_cast<std::size_t>(backend->DefaultDevice(DeviceKind::Record))].name,
              "quillo_mix_mic");
    for (const auto& d : sources) {
        EXPECT_EQ(d.channels, d.name == "quillo_usb_mic" ? 1 : 2) << d.name;
    }
}

TEST_F(MixerPulse, VolumesAndMutesGoBothWays) {
    // Atomic, because the test polls the counter while the backend calls the listener, possibly
    // from the backend's own thread.
    std::atomic<int> heard{0};
    const int token = backend->AddListener([&](DeviceKind kind, const std::string& name) {
        if (kind == DeviceKind::Playback && name == "quillo_mix_sink") {
            ++heard;
        }
    });
    // Ours to the server, per channel.
    ASSERT_TRUE(backend->WriteVolume(DeviceKind::Playback, "quillo_mix_sink", {32752, 10917}));
    // A read straight after a write already returns the written per-channel values.
    EXPECT_EQ(backend->ReadVolume(DeviceKind::Playback, "quillo_mix_sink"),
              (std::vector<std::uint32_t>{32752, 10917}));
    ASSERT_TRUE(Eventually([] {
        return mixertest::PactlVolume("sink", "quillo_mix_sink") == std::vector<std::uint32_t>{32752, 10917};
    })) << testing::PrintToString(mixertest::PactlVolume("sink", "quillo_mix_sink"));
    // The server's full volume is the control's maximum.
    ASSERT_TRUE(backend->WriteVolume(DeviceKind::Record, "quillo_usb_mic", {65535}));
    // Writing the control's maximum, 65535, puts the server at PA_VOLUME_NORM, its full volume.
    ASSERT_TRUE(Eventually([] {
        return mixertest::PactlVolume("source", "quillo_usb_mic") ==
               std::vector<std::uint32_t>{PA_VOLUME_NORM};
    }));

    // Someone else's change arrives through the listener.
    heard = 0;
    mixertest::Pactl("set-sink-volume quillo_mix_sink 30000 10000");
    ASSERT_TRUE(Eventually([&] {
        return heard > 0 && backend->ReadVolume(DeviceKind::Playback, "quillo_mix_sink") ==
                                std::vector<std::uint32_t>{30000, 10000};
    }));
    mixertest::Pactl("set-source-mute quillo_mix_mic 1");
    ASSERT_TRUE(Eventually([&] { return backend->ReadMute(DeviceKind::Record, "quillo_mix_mic") == true; }));
    ASSERT_TRUE(backend->WriteMute(DeviceKind::Record, "quillo_mix_mic", false));
    ASSERT_TRUE(Eventually([] { return !mixertest::PactlMuted("source", "quillo_mix_mic"); }));

    // A device the server does not have.
    EXPECT_FALSE(backend->ReadVolume(DeviceKind::Playback, "no_such_sink"));
    EXPECT_FALSE(backend->WriteVolume(DeviceKind::Playback, "no_such_sink", {1, 1}));
    // The listener's lambda refers to the local heard, so it is removed before the test returns.
    backend->RemoveListener(token);
}

TEST_F(MixerPulse, NewDevicesAreListedAndAServerThatGoesLeavesNothing) {
    const std::size_t before = backend->Devices(DeviceKind::Playback).size();
    // pactl loads a null sink, and the new device must appear at the end of the playback list.
    const std::string module = mixertest::Pactl(
        "load-module module-null-sink sink_name=quillo_late_sink "
        "sink_properties=device.description=LateSink");
    ASSERT_TRUE(Eventually([&] { return backend->Devices(DeviceKind::Playback).size() == before + 1; }));
    EXPECT_EQ(backend->Devices(DeviceKind::Playback).back().name, "quillo_late_sink");

    // Once the daemon is stopped, the backend must notice. After that it lists nothing, and every
    // read and write fails.
    daemon.Stop();
    ASSERT_TRUE(Eventually([&] { return !backend->Connected(); }));
    EXPECT_TRUE(backend->Devices(DeviceKind::Playback).empty());
    EXPECT_FALSE(backend->ReadVolume(DeviceKind::Playback, "quillo_mix_sink"));
    EXPECT_FALSE(backend->WriteVolume(DeviceKind::Playback, "quillo_mix_sink", {1, 1}));
    EXPECT_FALSE(backend->WriteMute(DeviceKind::Record, "quillo_mix_mic", true));
}

// The socket named by PULSE_SERVER does not exist, so Connect returns an unconnected backend. It
// has no devices and a default of −1, and its reads and writes fail. PULSE_SERVER is unset only
// after Connect has used it.
TEST(MixerNoServer, WithoutASoundServerThereAreNoDevices) {
    testsupport::TempDir dir;
    ::setenv("PULSE_SERVER", ("unix:" + dir.File("none")).c_str(), 1);
    const auto backend = mixer::PulseMixerBackend::Connect(20s);
    ::unsetenv("PULSE_SERVER");
    EXPECT_FALSE(backend->Connected());
    for (DeviceKind kind : {DeviceKind::Playback, DeviceKind::Record}) {
        EXPECT_TRUE(backend->Devices(kind).empty());
        EXPECT_EQ(backend->DefaultDevice(kind), -1);
    }
    EXPECT_FALSE(backend->ReadMute(DeviceKind::Record, "anything"));
    EXPECT_FALSE(backend->WriteVolume(DeviceKind::Playback, "anything", {1}));
}

}  // namespace
