// The microphone or speaker the user chose, and its index in the device enumeration.
#pragma once

#include <string>

struct SoundDeviceInfo {
    int kind = 4;
    std::string deviceName;  // the device's description as the enumeration lists it
    std::string secondText;
};

// The index of the capture (isInput) or playback device whose description equals the name
// exactly, or -1 (the default device).
int GetWaveDeviceIndex(const SoundDeviceInfo& info, bool isInput);
