// Which device and line a volume or mute control lands on: the stored preference, the USB rule,
// the default device, and the lines a device does not have.
#include "platform/mixer/MixerLine.h"

#include <gtest/gtest.h>

#include "platform/RegistryStore.h"
#include "tests/platform/mixer/FakeMixerBackend.h"
#include "tests/support/PeerProcess.h"

namespace {

using mixer::DeviceKind;
using mixer::LineError;

// Devices are numbered in the order they are added. Playback has sink.a = 0 and sink.b = 1; record
// has source.a = 0, source.b = 1 and source.c = 2. Channel counts follow the volume lists.
class MixerLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend.Add(DeviceKind::Playback, "sink.a", "Built-in Audio", {30000, 10000});
        backend.Add(DeviceKind::Playback, "sink.b", "Desk Speakers USB", {5000, 5000});
        backend.Add(DeviceKind::Record, "source.a", "Built-in Microphone", {20000});
        backend.Add(DeviceKind::Record, "source.b", "Headset usb", {40000, 40000});
        backend.Add(DeviceKind::Record, "source.c", "Webcam Mic", {1000});
    }
    mixertest::FakeMixerBackend backend;
};

// The server's default recording device is source.c. defaultPlayback stays −1, so playback with no
// preference falls back to the first device, sink.a.
TEST_F(MixerLineTest, PicksTheDeviceAndLineForEachControl) {
    backend.defaultRecord = 2;
    struct Case {
        std::string preferred;
        int waveDevice, destination, source;
        std::uint32_t control;
        LineError error;
        std::string device;
        int sourceType;
        std::string lineName;
        int channels;
    };
    // Worked cases. "HEADSET USB" matches "Headset usb" whatever the case, and the USB rule turns
    // the line into the device's own line, named by its description. Device 1 with no preference
    // is source.b, which gets the same rule from its name. Device 0 picks source.a even though the
    // preference names the USB headset. Device 7 is out of range. There is no headphones
    // destination, speakers have no microphone source, and 0x12345678 is not a control this code
    // knows.
    const Case cases[] = {
        // Speaker volume on the default (no preference, no server default: the first device).
        {"", -1, mixer::kDstSpeakers, mixer::kSrcWaveOut, mixer::kControlVolume, LineError::None, "sink.a",
         mixer::kSrcWaveOut, "Wave Out", 2},
        // The preference matches without regard to case.
        {"desk speakers usb", -1, mixer::kDstSpeakers, mixer::kSrcWaveOut, mixer::kControlVolume,
         LineError::None, "sink.b", mixer::kSrcWaveOut, "Wave Out",
         2},  // USB does not matter for the speakers
        // No matching preference: the server's default recording device.
        {"Gone Device", -1, mixer::kDstWaveIn, mixer::kSrcMicrophone, mixer::kControlVolume, LineError::None,
         "source.c", mixer::kSrcMicrophone, "Microphone", 1},
        // A USB recording device: the wave-in line's own control, for volume and mute alike.
        {"HEADSET USB", -1, mixer::kDstWaveIn, mixer::kSrcMicrophone, mixer::kControlVolume, LineError::None,
         "source.b", mixer::kSrcNone, "Headset usb", 2},
        {"", 1, mixer::kDstWaveIn, mixer::kSrcMicrophone, mixer::kControlMute, LineError::None, "source.b",
         mixer::kSrcNone, "Headset usb", 2},
        // An explicit device id wins over the preference.
        {"Headset usb", 0, mixer::kDstWaveIn, mixer::kSrcMicrophone, mixer::kControlMute, LineError::None,
         "source.a", mixer::kSrcMicrophone, "Microphone", 1},
        // Lines and devices that are not there.
        {"", 7, mixer::kDstSpeakers, mixer::kSrcWaveOut, mixer::kControlVolume, LineError::NoDevice, "", 0,
         "", 0},
        {"", -1, mixer::kDstHeadphones, mixer::kSrcWaveOut, mixer::kControlVolume, LineError::NoDestination,
         "", 0, "", 0},
        {"", -1, mixer::kDstSpeakers, mixer::kSrcMicrophone, mixer::kControlMute, LineError::NoSource, "", 0,
         "", 0},
        {"", -1, mixer::kDstWaveIn, mixer::kSrcMicrophone, 0x12345678, LineError::NoControl, "", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "preferred '" << c.preferred << "' device " << c.waveDevice
                                        << " dst " << c.destination << " src " << c.source);
        const mixer::MixerLine line =
            mixer::OpenMixerLine(backend, c.preferred, c.waveDevice, c.destination, c.source, c.control);
        EXPECT_EQ(line.error, c.error);
        // The location fields are checked only when the line opened.
        if (c.error != LineError::None) {
            continue;
        }
        EXPECT_EQ(line.device, c.device);
        EXPECT_EQ(line.sourceType, c.sourceType);
        EXPECT_EQ(line.lineName, c.lineName);
        EXPECT_EQ(line.channels, c.channels);
    }
}

// Stereo sink.a is not uniform. Mono source.a, opened by device number 0, is.
TEST_F(MixerLineTest, VolumeControlsRunOverTheWholeRangeInThirtyTwoSteps) {
    const mixer::MixerLine line =
        mixer::OpenMixerLine(backend, "", -1, mixer::kDstSpeakers, mixer::kSrcWaveOut, mixer::kControlVolume);
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(line.minimum, 0u);
    EXPECT_EQ(line.maximum, 65535u);
    EXPECT_EQ(line.steps, 32);
    EXPECT_FALSE(line.uniform);
    EXPECT_EQ(line.destinationName, "Built-in Audio");
    const mixer::MixerLine mono =
        mixer::OpenMixerLine(backend, "", 0, mixer::kDstWaveIn, mixer::kSrcMicrophone, mixer::kControlVolume);
    EXPECT_TRUE(mono.uniform);
}

// An empty backend fails with NoMixer, whether the destination is playback or recording.
TEST(MixerLineNoServer, AMachineWithoutDevicesHasNoMixer) {
    mixertest::FakeMixerBackend empty;
    for (int dst : {mixer::kDstSpeakers, mixer::kDstWaveIn}) {
        EXPECT_EQ(mixer::OpenMixerLine(empty, "", -1, dst, mixer::kSrcNone, mixer::kControlVolume).error,
                  LineError::NoMixer);
    }
}

// The match is a case-insensitive suffix check. "US" is too short, the empty name does not match,
// and a trailing space defeats the match.
TEST(MixerLineNames, UsbIsTheLastThreeLettersInAnyCase) {
    const std::pair<const char*, bool> cases[] = {
        {"Headset USB", true},  {"headsetusb", true}, {"x uSb", true}, {"USB", true},
        {"USB Headset", false}, {"US", false},        {"", false},     {"Headset USB ", false},
    };
    for (const auto& [name, usb] : cases) {
        EXPECT_EQ(mixer::IsUsbDeviceName(name), usb) << name;
    }
}

// The store is built on files in a temporary directory. A missing value reads as the empty string.
TEST(MixerLinePreference, TheSoundMapperValuesComeFromTheSettingsStore) {
    testsupport::TempDir dir;
    platform::RegistryStore store(dir.File("quillo"), dir.File("autostart"));
    EXPECT_EQ(mixer::PreferredDevice(store, DeviceKind::Record), "");
    const std::string key = "Software\\Microsoft\\Multimedia\\Sound Mapper";
    ASSERT_TRUE(store.CreateKeyAndSetValue(key, "Record", "Headset USB"));
    ASSERT_TRUE(store.CreateKeyAndSetValue(key, "Playback", "Built-in Audio"));
    EXPECT_EQ(mixer::PreferredDevice(store, DeviceKind::Record), "Headset USB");
    EXPECT_EQ(mixer::PreferredDevice(store, DeviceKind::Playback), "Built-in Audio");
    EXPECT_EQ(mixer::KindOfDestination(mixer::kDstVoiceIn), DeviceKind::Record);
    EXPECT_EQ(mixer::KindOfDestination(mixer::kDstHeadphones), DeviceKind::Playback);
}

}  // namespace
