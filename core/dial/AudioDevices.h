// The sound server's devices as the audio settings show them: the same lists, in the same order,
// that the voice engine and the mixer index (a device id is an index into them).
#pragma once

#include <string>
#include <vector>

struct AudioDeviceEntry {
    std::string name;         // the server's device name (what a stream opens)
    std::string description;  // the name shown to the user
};

// Capture devices (isInput) or playback devices; empty when no sound server answers within about
// two seconds.
std::vector<AudioDeviceEntry> ListSoundDevices(bool isInput);
