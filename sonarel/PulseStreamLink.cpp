// Opening and closing a stream on a plain main loop.
#include "sonarel/PulseStreamLink.h"

#include <chrono>

namespace {

// The limit applies to each TurnUntil call separately. The context and the stream each get up to 2
// s, so an open can take about 4 s.
constexpr auto kConnectLimit = std::chrono::seconds(2);

// Turns the loop until `ready` holds, `failed` holds or the limit passes.
template <typename Ready, typename Failed>
bool TurnUntil(pa_mainloop* loop, Ready ready, Failed failed) {
    const auto deadline = std::chrono::steady_clock::now() + kConnectLimit;
    // `ready` is tested before any turn. A state that is already reached returns true without
    // polling.
    while (!ready()) {
        if (failed() || std::chrono::steady_clock::now() >= deadline ||
            pa_mainloop_prepare(loop, 20000) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0) {
            return false;
        }
    }
    return true;
}

// The stream's failure, noted as it happens.
void OnStreamState(pa_stream* stream, void* data) {
    // This runs on the thread that turns the loop. It only raises the flag, which
    // PulseStreamFailed reads from any thread.
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        MarkPulseStreamFailed(*static_cast<PulseStreamLink*>(data));
    }
}

}  // namespace

bool OpenPulseStream(PulseStreamLink& link, const char* streamName, const pa_sample_spec& format,
                     const std::function<int(pa_stream*)>& connect) {
    link.loop = pa_mainloop_new();
    link.context = link.loop ? pa_context_new(pa_mainloop_get_api(link.loop), "Quillo") : nullptr;
    pa_context* context = link.context;
    // Connecting is tried only when a context exists. The wait ends early once the context's state
    // is no longer good, so a failed or terminated context stops the wait.
    if (context == nullptr || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        !TurnUntil(
            link.loop, [context] { return pa_context_get_state(context) == PA_CONTEXT_READY; },
            [context] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); })) {
        ReleasePulseStream(link);
        return false;
    }
    // The stream is stored in the link before it connects, so ReleasePulseStream frees it if the
    // connection fails.
    link.stream = pa_stream_new(context, streamName, &format, nullptr);
    pa_stream* stream = link.stream;
    if (stream == nullptr || connect(stream) < 0 ||
        !TurnUntil(
            link.loop, [stream] { return pa_stream_get_state(stream) == PA_STREAM_READY; },
            [stream] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); })) {
        ReleasePulseStream(link);
        return false;
    }
    g_atomic_int_set(&link.failed, 0);
    // The callback holds `&link`, so the link must keep its address until it is released.
    pa_stream_set_state_callback(stream, OnStreamState, &link);
    return true;
}

void ReleasePulseStream(PulseStreamLink& link) {
    if (link.stream) {
        // The callback is removed before disconnecting, so the state change during teardown does
        // not mark the link failed. Teardown runs stream, then context, then loop, because each
        // belongs to the next.
        pa_stream_set_state_callback(link.stream, nullptr, nullptr);
        pa_stream_disconnect(link.stream);
        pa_stream_unref(link.stream);
        link.stream = nullptr;
    }
    if (link.context) {
        pa_context_disconnect(link.context);
        pa_context_unref(link.context);
        link.context = nullptr;
    }
    if (link.loop) {
        pa_mainloop_free(link.loop);
        link.loop = nullptr;
    }
}
