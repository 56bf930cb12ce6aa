// Finding the mixer line of a volume or mute control, in the mixer's own terms: a destination
// (speakers, headphones, wave-in) of the chosen wave device and one of its source lines
// (wave-out, microphone), or the destination itself.
//
// On the sound server a playback device (sink) is a speakers destination whose one source line is
// the wave output, and a recording device (source) is a wave-in destination whose one source
// line is the microphone; both lines act on the device's own volume and mute.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/mixer/MixerBackend.h"

namespace platform {
class RegistryStore;
}

namespace mixer {

// Component types of destination and source lines.
inline constexpr int kDstSpeakers = 4;
inline constexpr int kDstHeadphones = 5;
inline constexpr int kDstWaveIn = 7;
inline constexpr int kDstVoiceIn = 8;
inline constexpr int kSrcMicrophone = 4099;
inline constexpr int kSrcWaveOut = 4104;
inline constexpr int kSrcNone = 4107;  // no source line: the destination's own control
// Control types.
inline constexpr std::uint32_t kControlVolume = 0x50030001;
inline constexpr std::uint32_t kControlMute = 0x20010002;
// Volume controls run 0..kVolumeMax in this many steps.
inline constexpr int kVolumeSteps = 32;

// Wave-in and voice-in destinations belong to recording devices; all others to playback devices.
DeviceKind KindOfDestination(int destinationType);

// The "Sound Mapper" preference: the description of the preferred playback ("Playback") or
// recording ("Record") device, as the settings store keeps it; empty when none is stored.
std::string PreferredDevice(const platform::RegistryStore& store, DeviceKind kind);

// True when the name ends in "USB" in any case: such a device's recording controls sit on the
// destination line itself.
bool IsUsbDeviceName(const std::string& name);

struct DeviceChoice {
    int index = -1;      // in backend.Devices(kind)
    MixerDevice device;  //
    bool usb = false;
};

// The wave device for a destination type: `waveDevice` when >= 0 (nothing when there is no such
// device); for -1 the device whose description equals the preference without regard to case,
// else the server's default device, else the first.
std::optional<DeviceChoice> SelectDevice(MixerBackend& backend, const std::string& preferred,
                                         int destinationType, int waveDevice);

enum class LineError {
    None,
    NoMixer,        // no sound server, or it lists no device of that kind
    NoDevice,       // no wave device with that index
    NoDestination,  // the device has no destination of that type
    NoSource,       // the destination has no source line of that type
    NoControl,      // the line has no control of that type
};

struct MixerLine {
    LineError error = LineError::None;
    DeviceKind kind = DeviceKind::Playback;
    std::string device;  // the server's name of the device
    int deviceIndex = -1;
    bool usb = false;
    int destinationType = 0;
    int sourceType = kSrcNone;
    std::string destinationName;
    std::string lineName;
    std::string lineShortName;
    int channels = 0;
    std::uint32_t controlType = 0;
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
    int steps = 0;
    bool uniform = false;  // one value for all channels

    bool ok() const { return error == LineError::None; }
};

// The line and control for (wave device or -1, destination type, source type, control type).
// With the USB rule and a destination other than the speakers no source line is searched.
MixerLine OpenMixerLine(MixerBackend& backend, const std::string& preferred, int waveDevice,
                        int destinationType, int sourceType, std::uint32_t controlType);

}  // namespace mixer
