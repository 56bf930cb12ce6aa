// The sound server's devices, from the voice engine's one enumeration.
#include "core/dial/AudioDevices.h"

#include "sonarel/AudioDeviceList.h"

std::vector<AudioDeviceEntry> ListSoundDevices(bool isInput) {
    std::vector<AudioDeviceEntry> entries;
    for (AudioDevice& device : ListAudioDevices(isInput)) {
        entries.push_back({std::move(device.name), std::move(device.description)});
    }
    return entries;
}
