// Sound device lookup over the engine's one enumeration.
#include "media/SoundDevices.h"

#include "sonarel/AudioDeviceList.h"

int GetWaveDeviceIndex(const SoundDeviceInfo& info, bool isInput) {
    return FindAudioDevice(ListAudioDevices(isInput), info.deviceName);
}
