// A mixer backend in memory: devices, volumes and mutes that a test sets, and the writes it saw.
#pragma once

#include <map>
#include <mutex>

#include "platform/mixer/MixerBackend.h"

namespace mixertest {

// All maps sit behind one mutex. Tests may also set the public fields directly, such as the
// defaults and failReads.
class FakeMixerBackend : public mixer::MixerBackend {
public:
    struct State {
        std::vector<std::uint32_t> volume;
        bool muted = false;
    };

    // A device's index within its kind's list is the number DefaultDevice returns, and its channel
    // count is the length of the volume list. State is keyed by name alone, so the same name under
    // both kinds shares one state.
    void Add(mixer::DeviceKind kind, const std::string& name, const std::string& description,
             std::vector<std::uint32_t> volume, bool muted = false) {
        std::lock_guard<std::mutex> guard(lock);
        devices[kind].push_back({name, description, static_cast<int>(volume.size())});
        state[name] = {std::move(volume), muted};
    }
    // A change made by someone else (another program): the listeners hear of it.
    void ChangeFromOutside(mixer::DeviceKind kind, const std::string& name,
                           std::vector<std::uint32_t> volume) {
        // The listeners are copied under the lock and called after it is released. A listener that
        // calls back into ReadVolume or ReadMute would otherwise block on this non-recursive
        // mutex.
        std::map<int, Listener> copy;
        {
            std::lock_guard<std::mutex> guard(lock);
            state[name].volume = std::move(volume);
            copy = listeners;
        }
        for (auto& [token, listener] : copy) {
            listener(kind, name);
        }
    }

    // Returns a copy. An unknown kind gets an empty list, which operator[] inserts.
    std::vector<mixer::MixerDevice> Devices(mixer::DeviceKind kind) override {
        std::lock_guard<std::mutex> guard(lock);
        return devices[kind];
    }
    // The default fields are read without the lock. −1 means the server names no default.
    int DefaultDevice(mixer::DeviceKind kind) override {
        return kind == mixer::DeviceKind::Playback ? defaultPlayback : defaultRecord;
    }
    // Checks count before indexing, so an unknown name is not inserted. failReads makes every read
    // fail while writes still work.
    std::optional<std::vector<std::uint32_t>> ReadVolume(mixer::DeviceKind,
                                                         const std::string& device) override {
        std::lock_guard<std::mutex> guard(lock);
        if (failReads || !state.count(device)) {
            return std::nullopt;
        }
        return state[device].volume;
    }
    // Only a successful write is counted. Writes do not notify listeners; only ChangeFromOutside
    // does.
    bool WriteVolume(mixer::DeviceKind, const std::string& device,
                     const std::vector<std::uint32_t>& values) override {
        std::lock_guard<std::mutex> guard(lock);
        if (!state.count(device)) {
            return false;
        }
        state[device].volume = values;
        ++volumeWrites;
        return true;
    }
    std::optional<bool> ReadMute(mixer::DeviceKind, const std::string& device) override {
        std::lock_guard<std::mutex> guard(lock);
        if (failReads || !state.count(device)) {
            return std::nullopt;
        }
        return state[device].muted;
    }
    bool WriteMute(mixer::DeviceKind, const std::string& device, bool muted) override {
        std::lock_guard<std::mutex> guard(lock);
        if (!state.count(device)) {
            return false;
        }
        state[device].muted = muted;
        return true;
    }
    // Tokens start at 1 and only grow, so a removed token is never handed out again.
    int AddListener(Listener listener) override {
        std::lock_guard<std::mutex> guard(lock);
        listeners[++lastToken] = std::move(listener);
        return lastToken;
    }
    void RemoveListener(int token) override {
        std::lock_guard<std::mutex> guard(lock);
        listeners.erase(token);
    }

    // For a name that was never added, operator[] inserts an empty state and an empty volume is
    // returned.
    std::vector<std::uint32_t> Volume(const std::string& name) {
        std::lock_guard<std::mutex> guard(lock);
        return state[name].volume;
    }
    std::size_t ListenerCount() {
        std::lock_guard<std::mutex> guard(lock);
        return listeners.size();
    }

    std::mutex lock;
    std::map<mixer::DeviceKind, std::vector<mixer::MixerDevice>> devices;
    std::map<std::string, State> state;
    std::map<int, Listener> listeners;
    int lastToken = 0;
    int defaultPlayback = -1;
    int defaultRecord = -1;
    int volumeWrites = 0;
    bool failReads = false;
};

}  // namespace mixertest
