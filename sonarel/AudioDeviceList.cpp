// Sound devices listed through the PulseAudio client API.
#include "sonarel/AudioDeviceList.h"

#include <pulse/pulseaudio.h>

#include <chrono>

namespace {

struct Query {
    bool isInput = false;
    bool done = false;
    bool failed = false;
    std::vector<AudioDevice> devices;
};

void OnSource(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* q = static_cast<Query*>(data);
    if (eol != 0 || info == nullptr) {
        q->done = true;
        return;
    }
    q->devices.push_back({info->name ? info->name : "", info->description ? info->description : ""});
}

void OnSink(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* q = static_cast<Query*>(data);
    if (eol != 0 || info == nullptr) {
        q->done = true;
        return;
    }
    q->devices.push_back({info->name ? info->name : "", info->description ? info->description : ""});
}

}  // namespace

std::vector<AudioDevice> ListAudioDevices(bool isInput) {
    Query query;
    query.isInput = isInput;
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr) {
        return {};
    }
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "quillo-devices");
    if (context == nullptr || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        if (context) {
            pa_context_unref(context);
        }
        pa_mainloop_free(loop);
        return {};
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    pa_operation* op = nullptr;
    while (!query.done && !query.failed && std::chrono::steady_clock::now() < deadline) {
        // One bounded turn of the loop: wait at most 20 ms for the server.
        if (pa_mainloop_prepare(loop, 20000) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0) {
            break;
        }
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
            query.failed = true;
        } else if (state == PA_CONTEXT_READY && op == nullptr) {
            op = isInput ? pa_context_get_source_info_list(context, OnSource, &query)
                         : pa_context_get_sink_info_list(context, OnSink, &query);
            if (op == nullptr) {
                query.failed = true;
            }
        }
    }
    if (op) {
        pa_operation_cancel(op);
        pa_operation_unref(op);
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return query.done ? query.devices : std::vector<AudioDevice>{};
}

int FindAudioDevice(const std::vector<AudioDevice>& devices, const std::string& description) {
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].description == description) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
