// The sound server's mixer as the program's volume and mute controls see it: playback and
// recording devices (indexed as the voice engine's device lists), per-channel volumes, mutes and
// change notifications. PulseMixerBackend is the real one; tests use a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mixer {

enum class DeviceKind { Playback, Record };

// Control values run 0..kVolumeMax (the server's 100 % is kVolumeMax).
inline constexpr std::uint32_t kVolumeMax = 65535;

struct MixerDevice {
    std::string name;         // the server's device name: the handle for reads and writes
    std::string description;  // shown to the user; what preferences and the engine match
    int channels = 2;         // 1 (mono) or 2 (left, right)
};

class MixerBackend {
public:
    virtual ~MixerBackend() = default;

    // The devices in the voice engine's order; empty when no sound server answers.
    virtual std::vector<MixerDevice> Devices(DeviceKind kind) = 0;
    // Index of the server's default device in Devices(kind), or -1.
    virtual int DefaultDevice(DeviceKind kind) = 0;

    // One value per channel (left, right), 0..kVolumeMax; nothing for an unknown device.
    virtual std::optional<std::vector<std::uint32_t>> ReadVolume(DeviceKind kind,
                                                                 const std::string& device) = 0;
    virtual bool WriteVolume(DeviceKind kind, const std::string& device,
                             const std::vector<std::uint32_t>& values) = 0;
    virtual std::optional<bool> ReadMute(DeviceKind kind, const std::string& device) = 0;
    virtual bool WriteMute(DeviceKind kind, const std::string& device, bool muted) = 0;

    // The listener runs on the backend's own thread after a device's volume or mute changed
    // (whoever changed it); it must only hand the news on. After RemoveListener returns, the
    // listener is never called again.
    using Listener = std::function<void(DeviceKind kind, const std::string& device)>;
    virtual int AddListener(Listener listener) = 0;
    virtual void RemoveListener(int token) = 0;
};

}  // namespace mixer
