// The mixer over the PulseAudio client API (works on PipeWire desktops too). A threaded main
// loop keeps a copy of every device's volume and mute, refreshed by the server's change events;
// reads come from that copy and writes are sent without waiting, so the UI thread never waits
// on the server except for the bounded connect.
//
//   connecting --ready, devices listed--> ready --server gone--> failed
//        \--refused or no answer in time--> failed
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "platform/mixer/MixerBackend.h"

namespace mixer {

class PulseMixerBackend : public MixerBackend {
public:
    // Connects to the server that PULSE_SERVER (or the user's session) names and lists its
    // devices, waiting at most `timeout`. Never null; without a server it lists no devices.
    static std::shared_ptr<PulseMixerBackend> Connect(
        std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
    ~PulseMixerBackend() override;
    PulseMixerBackend(const PulseMixerBackend&) = delete;
    PulseMixerBackend& operator=(const PulseMixerBackend&) = delete;

    // True while the server answers.
    bool Connected() const;

    std::vector<MixerDevice> Devices(DeviceKind kind) override;
    int DefaultDevice(DeviceKind kind) override;
    std::optional<std::vector<std::uint32_t>> ReadVolume(DeviceKind kind, const std::string& device) override;
    bool WriteVolume(DeviceKind kind, const std::string& device,
                     const std::vector<std::uint32_t>& values) override;
    std::optional<bool> ReadMute(DeviceKind kind, const std::string& device) override;
    bool WriteMute(DeviceKind kind, const std::string& device, bool muted) override;
    int AddListener(Listener listener) override;
    void RemoveListener(int token) override;

private:
    struct Device {
        std::uint32_t index = 0;
        std::string name;
        std::string description;
        pa_channel_map map{};
        pa_cvolume volume{};
        bool muted = false;
    };

    PulseMixerBackend() = default;
    template <typename Info>
    static Device MakeDevice(const Info& info);
    bool Start(std::chrono::milliseconds timeout);

    static void OnState(pa_context* context, void* self);
    static void OnEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                        void* self);
    static void OnServer(pa_context* context, const pa_server_info* info, void* self);
    static void OnSinkList(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void OnSourceList(pa_context* context, const pa_source_info* info, int eol, void* self);
    void FinishList(std::vector<Device>& scratch, std::vector<Device>& devices, bool complete);
    static void OnSinkUpdate(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void OnSourceUpdate(pa_context* context, const pa_source_info* info, int eol, void* self);

    // Main loop thread only.
    void RequestAll();
    void Request(pa_operation* op);
    void Update(DeviceKind kind, Device device);
    void Notify(DeviceKind kind, const std::string& name);

    std::vector<Device>& List(DeviceKind kind) { return kind == DeviceKind::Playback ? sinks_ : sources_; }
    const Device* Find(DeviceKind kind, const std::string& name) const;
    template <typename Send, typename Keep>
    bool SendAndKeep(DeviceKind kind, const std::string& device, Send send, Keep keep);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool started_ = false;

    // The copy of the server's state; taken inside the main loop's lock, never around it.
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool failed_ = false;
    int listsPending_ = 0;
    std::vector<Device> sinks_, sources_;
    std::vector<Device> sinkScratch_, sourceScratch_;  // lists being received
    std::string defaultSink_, defaultSource_;

    std::mutex listenersLock_;
    std::map<int, Listener> listeners_;
    int nextToken_ = 1;
};

// The process's one connection, made on first use and made again when the server had gone.
std::shared_ptr<MixerBackend> SharedMixerBackend();

}  // namespace mixer
