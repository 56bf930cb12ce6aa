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

// Called once for each capture device, then once more with a nonzero `eol` (or a null `info`) that
// ends the listing. Devices are appended in the order the server reports them. A null name or
// description becomes an empty string, so the std::string is never built from a null pointer.
void OnSource(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* q = static_cast<Query*>(data);
    if (eol != 0 || info == nullptr) {
        q->done = true;
        return;
    }
    q->devices.push_back({info->name ? info->name : "", info->description ? info->description : ""});
}

// This is the playback twin of OnSource: each sink is appended, and the end-of-list call sets
// `done`.
void OnSink(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* q = static_cast<Query*>(data);
    if (eol != 0 || info == nullptr) {
        q->done = true;
        return;
    }
    q->devices.push_back({info->name ? info->name : "", info->description ? info->description : ""});
}

// Connects to the sound server and turns its loop (at most 20 ms a turn) until `step` says it is
// finished, the connection fails or `limit` passes. `step` gets the context once per turn.
template <typename Step>
void WithServer(const char* clientName, std::chrono::milliseconds limit, Step step) {
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr) {
        return;
    }
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), clientName);
    // PA_CONTEXT_NOAUTOSPAWN means that when no server is running the connection fails and no
    // server is started. On this early return `step` is never called, so the caller's result keeps
    // its starting value: an empty list, or false.
    if (context == nullptr || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        if (context) {
            pa_context_unref(context);
        }
        pa_mainloop_free(loop);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Each turn waits at most 20 ms (20000 µs) for events, so the deadline is checked often and
    // the limit is overrun by about one turn at most.
    while (std::chrono::steady_clock::now() < deadline) {
        if (pa_mainloop_prepare(loop, 20000) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0) {
            break;
        }
        const pa_context_state_t state = pa_context_get_state(context);
        // `step` runs only while the context is neither failed nor terminated. A failure ends the
        // loop without `step` seeing it.
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED || step(context, state)) {
            break;
        }
    }
    // Every exit from the loop reaches this call before the disconnect, so a request still pending
    // can be cancelled while its context is alive.
    step(context, PA_CONTEXT_TERMINATED);  // lets the step end what it started
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
}

}  // namespace

std::vector<AudioDevice> ListAudioDevices(bool isInput) {
    Query query;
    query.isInput = isInput;
    pa_operation* op = nullptr;
    // The list request is made once, on the first turn that finds the context READY. The `op ==
    // nullptr` check keeps it from being made again on later turns.
    WithServer("quillo-devices", std::chrono::seconds(2), [&](pa_context* context, pa_context_state_t state) {
        if (state == PA_CONTEXT_TERMINATED) {
            if (op) {
                pa_operation_cancel(op);
                pa_operation_unref(op);
                op = nullptr;
            }
            return true;
        }
        if (state == PA_CONTEXT_READY && op == nullptr) {
            op = isInput ? pa_context_get_source_info_list(context, OnSource, &query)
                         : pa_context_get_sink_info_list(context, OnSink, &query);
            query.failed = op == nullptr;
        }
        return query.done || query.failed;
    });
    // A listing cut off by the deadline returns nothing, not a partial list. For example, if 3 of
    // 5 sinks have arrived when the 2 s pass, the result is empty.
    return query.done ? query.devices : std::vector<AudioDevice>{};
}

bool SoundServerReachable() {
    bool ready = false;
    WithServer("quillo-probe", std::chrono::seconds(1), [&](pa_context*, pa_context_state_t state) {
        // Once READY has been seen, `ready` stays true. The last call with TERMINATED cannot clear
        // it.
        ready = ready || state == PA_CONTEXT_READY;
        return ready;
    });
    return ready;
}

// The comparison is exact and case-sensitive. When two devices share a description, the first one
// wins.
int FindAudioDevice(const std::vector<AudioDevice>& devices, const std::string& description) {
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].description == description) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
