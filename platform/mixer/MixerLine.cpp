// Device choice and line lookup for the volume and mute controls.
#include "platform/mixer/MixerLine.h"

#include <algorithm>
#include <cctype>

#include "platform/RegistryStore.h"

namespace mixer {

namespace {

constexpr const char* kSoundMapperKey = "Software\\Microsoft\\Multimedia\\Sound Mapper";

// Compares byte by byte after folding case; the cast to unsigned char keeps std::tolower defined
// for bytes above 127, and only single-byte letters fold, so names differing in multibyte letters
// never match.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Headphones, speakers and any unknown type count as playback; only wave-in and voice-in map to
// recording.
DeviceKind KindOfDestination(int destinationType) {
    return destinationType == kDstWaveIn || destinationType == kDstVoiceIn ? DeviceKind::Record
                                                                           : DeviceKind::Playback;
}

std::string PreferredDevice(const platform::RegistryStore& store, DeviceKind kind) {
    auto value = store.GetValue(kSoundMapperKey, kind == DeviceKind::Record ? "Record" : "Playback");
    // A missing value yields an empty string, which SelectDevice treats as no preference.
    if (!value) {
        return {};
    }
    // The registry value holds at most 512 bytes.
    if (value->size() > 512) {
        value->resize(512);
    }
    return *value;
}

bool IsUsbDeviceName(const std::string& name) {
    // Only the last three bytes count: "Headset USB" and "headset usb" match, "USB Headset" does
    // not.
    return name.size() >= 3 && EqualNoCase(name.substr(name.size() - 3), "USB");
}

std::optional<DeviceChoice> SelectDevice(MixerBackend& backend, const std::string& preferred,
                                         int destinationType, int waveDevice) {
    const std::vector<MixerDevice> devices = backend.Devices(KindOfDestination(destinationType));
    if (devices.empty()) {
        return std::nullopt;
    }
    // A non-negative waveDevice is used as given, without consulting the preference or the
    // server's default.
    int index = waveDevice;
    if (waveDevice < 0) {
        index = -1;
        if (!preferred.empty()) {
            for (std::size_t i = 0; i < devices.size(); ++i) {
                if (EqualNoCase(devices[i].description, preferred)) {
                    index = static_cast<int>(i);
                    break;
                }
            }
        }
        if (index < 0) {
            // The server's default device is the one the voice engine opens for "default".
            const int fallback = backend.DefaultDevice(KindOfDestination(destinationType));
            // A default outside the list, including -1 when the server names no default or an
            // unlisted one, falls back to index 0, which exists because the list is not empty.
            index = fallback >= 0 && fallback < static_cast<int>(devices.size()) ? fallback : 0;
        }
    }
    // Only reachable with an explicit waveDevice: with 3 devices, waveDevice 3 yields nothing,
    // which OpenMixerLine reports as NoDevice.
    if (index >= static_cast<int>(devices.size())) {
        return std::nullopt;
    }
    DeviceChoice choice;
    choice.index = index;
    choice.device = devices[static_cast<std::size_t>(index)];
    choice.usb = IsUsbDeviceName(choice.device.description);
    return choice;
}

MixerLine OpenMixerLine(MixerBackend& backend, const std::string& preferred, int waveDevice,
                        int destinationType, int sourceType, std::uint32_t controlType) {
    MixerLine line;
    line.kind = KindOfDestination(destinationType);
    line.destinationType = destinationType;
    if (backend.Devices(line.kind).empty()) {
        line.error = LineError::NoMixer;
        return line;
    }
    const std::optional<DeviceChoice> choice = SelectDevice(backend, preferred, destinationType, waveDevice);
    if (!choice) {
        line.error = LineError::NoDevice;
        return line;
    }
    line.device = choice->device.name;
    line.deviceIndex = choice->index;
    line.usb = choice->usb;
    // USB rule: on a USB device every destination but the speakers drops its source line, so a
    // microphone request on a recorder named "Headset USB" lands on the wave-in destination's own
    // control, short-named "Recording".
    line.sourceType = choice->usb && destinationType != kDstSpeakers ? kSrcNone : sourceType;

    // A playback device has one destination, the speakers; a recording device one, wave-in.
    const int ownDestination = line.kind == DeviceKind::Record ? kDstWaveIn : kDstSpeakers;
    // Headphones on a playback device or voice-in on a recording device end here with
    // NoDestination.
    if (destinationType != ownDestination) {
        line.error = LineError::NoDestination;
        return line;
    }
    line.destinationName = choice->device.description;
    // Devices report 1 or 2 channels, but one with no volume channels reports 0, which is raised
    // to 1.
    line.channels = std::clamp(choice->device.channels, 1, 2);
    if (line.sourceType == kSrcNone) {
        line.lineName = line.destinationName;
        line.lineShortName = line.kind == DeviceKind::Record ? "Recording" : "Speakers";
    } else {
        const int ownSource = line.kind == DeviceKind::Record ? kSrcMicrophone : kSrcWaveOut;
        if (line.sourceType != ownSource) {
            line.error = LineError::NoSource;
            return line;
        }
        line.lineName = line.kind == DeviceKind::Record ? "Microphone" : "Wave Out";
        line.lineShortName = line.kind == DeviceKind::Record ? "Mic" : "Wave";
    }
    line.controlType = controlType;
    if (controlType == kControlVolume) {
        line.minimum = 0;
        line.maximum = kVolumeMax;
        line.steps = kVolumeSteps;
        // A stereo volume takes separate left and right values; a mono volume line, and every
        // mute, takes one value for all channels.
        line.uniform = line.channels == 1;
    } else if (controlType == kControlMute) {
        line.minimum = 0;
        line.maximum = 1;
        line.steps = 1;
        line.uniform = true;
    } else {
        // The names set above stay filled in; minimum, maximum and steps stay 0 and only the error
        // marks the line unusable.
        line.error = LineError::NoControl;
    }
    return line;
}

}  // namespace mixer
