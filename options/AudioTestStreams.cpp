// The audio device test's sound over the PulseAudio simple API.
#include "options/AudioTestStreams.h"

#include <algorithm>

#include <pulse/error.h>
#include <pulse/simple.h>

#include "app/Log.h"
#include "options/AudioTestSignals.h"

namespace audiotest {

namespace {

pa_simple* Open(const std::string& device, pa_stream_direction_t direction) {
    // Unsigned 8-bit mono at kSampleRate matches both the test tone and BlockLevel.
    const pa_sample_spec format{PA_SAMPLE_U8, static_cast<uint32_t>(kSampleRate), 1};
    // Small buffers: the meter follows the microphone closely and a stop is quick.
    pa_buffer_attr attr{};
    // All-ones values leave each of these sizes to the server; only the record fragment is fixed,
    // at one meter block.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(kBlockBytes);
    int error = 0;
    // An empty device name opens the server's default device.
    pa_simple* stream = pa_simple_new(nullptr, "Quillo", direction, device.empty() ? nullptr : device.c_str(),
                                      direction == PA_STREAM_PLAYBACK ? "音频检测" : "麦克风检测", &format,
                                      nullptr, &attr, &error);
    if (stream == nullptr) {
        LogError("AudioTestStreams::Open()",
                 "Cannot open " + (device.empty() ? std::string("the default device") : device) + ": " +
                     pa_strerror(error));
    }
    return stream;
}

}  // namespace

AudioTestStreams::~AudioTestStreams() {
    // Both threads use this object, so each is joined before the members go.
    StopRecording();
    StopTone();
}

void AudioTestStreams::StopTone() {
    // The flag is set before joining; the thread sees it between blocks and skips the drain, so
    // the join waits for at most one write.
    stopTone_.store(true);
    if (toneThread_.joinable()) {
        toneThread_.join();
    }
}

bool AudioTestStreams::StartTone(const std::string& device, const std::vector<std::uint8_t>& tone) {
    // A tone already playing is not overlapped; the call fails instead.
    if (playing_.load()) {
        return false;
    }
    if (toneThread_.joinable()) {
        toneThread_.join();  // the last tone's thread has ended (it cleared playing_)
    }
    pa_simple* stream = Open(device, PA_STREAM_PLAYBACK);
    if (stream == nullptr) {
        return false;
    }
    // Both flags are set before the thread starts, so a StopTone or a second StartTone right after
    // this call sees them.
    stopTone_.store(false);
    playing_.store(true);
    // The tone is captured by copy, so the caller's vector may go away while it plays.
    toneThread_ = std::thread([this, stream, tone] {
        int error = 0;
        // In pieces, so that closing the dialog does not wait for the whole tone.
        for (std::size_t at = 0; at < tone.size() && !stopTone_.load(); at += kBlockBytes) {
            const std::size_t n = std::min(kBlockBytes, tone.size() - at);
            if (pa_simple_write(stream, tone.data() + at, n, &error) < 0) {
                break;
            }
        }
        if (!stopTone_.load()) {
            pa_simple_drain(stream, &error);
        }
        pa_simple_free(stream);
        playing_.store(false);
    });
    return true;
}

bool AudioTestStreams::StartRecording(const std::string& device) {
    // A second call restarts recording on the new device.
    StopRecording();
    pa_simple* stream = Open(device, PA_STREAM_RECORD);
    if (stream == nullptr) {
        return false;
    }
    stopRecording_.store(false);
    level_.store(0);
    blocks_.store(0);
    recording_.store(true);
    recordThread_ = std::thread([this, stream] {
        std::vector<std::uint8_t> block(kBlockBytes);
        int error = 0;
        while (!stopRecording_.load()) {
            // The read blocks until a full block arrives, so a stop waits up to 2048 samples,
            // about 0.19 seconds at 11025 per second.
            if (pa_simple_read(stream, block.data(), block.size(), &error) < 0) {
                LogError("AudioTestStreams::StartRecording()",
                         std::string("Recording ended: ") + pa_strerror(error));
                break;
            }
            level_.store(BlockLevel(block.data(), block.size()));
            ++blocks_;
        }
        pa_simple_free(stream);
        // Also cleared after a read error, so callers can see that recording ended.
        recording_.store(false);
    });
    return true;
}

void AudioTestStreams::StopRecording() {
    stopRecording_.store(true);
    if (recordThread_.joinable()) {
        recordThread_.join();
    }
}

}  // namespace audiotest
