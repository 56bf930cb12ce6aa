// The one enumeration of sound devices (PulseAudio; works on PipeWire desktops). The voice
// engine, the audio device test, the mixer and GetWaveDeviceIndex index the same lists.
#pragma once

#include <string>
#include <vector>

struct AudioDevice {
    std::string name;         // the server's device name (what the engine opens)
    std::string description;  // the name shown to the user and matched by GetWaveDeviceIndex
};

// Capture devices (isInput) or playback devices, in the server's order; empty when no sound
// server answers within about two seconds.
std::vector<AudioDevice> ListAudioDevices(bool isInput);

// True when a sound server accepts a connection within about a second.
bool SoundServerReachable();

// The index whose description equals `description` exactly, or -1.
int FindAudioDevice(const std::vector<AudioDevice>& devices, const std::string& description);
