// One stream to the sound server on the client library's plain main loop, which the thread that
// uses the stream turns itself (the microphone and the speaker elements): no thread of the
// library's own. Start and stop run while that thread does not.
#pragma once

#include <glib.h>
#include <pulse/pulseaudio.h>

#include <functional>

// Lives inside a GObject instance, which starts zero-filled: no constructor.
struct PulseStreamLink {
    pa_mainloop* loop;
    pa_context* context;
    pa_stream* stream;
    gint failed;  // atomic: the stream failed (the server went away, the device was removed)
};

// Connects to the default server and makes the stream with `connect` (which calls one of the
// pa_stream_connect_* functions and returns its result); each step waits 2 s at most. On failure
// everything is released and false returned. Once open, `failed` follows the stream's state.
bool OpenPulseStream(PulseStreamLink& link, const char* streamName, const pa_sample_spec& format,
                     const std::function<int(pa_stream*)>& connect);

// Disconnects and frees what is open; safe on a link that is not.
void ReleasePulseStream(PulseStreamLink& link);

inline bool PulseStreamFailed(PulseStreamLink& link) {
    return g_atomic_int_get(&link.failed) != 0;
}
inline void MarkPulseStreamFailed(PulseStreamLink& link) {
    g_atomic_int_set(&link.failed, 1);
}
