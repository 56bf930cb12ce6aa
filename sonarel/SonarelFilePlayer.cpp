// Local file play for tones and announcements.
#include "sonarel/SonarelFilePlayer.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <cmath>

#include "sonarel/WaveFile.h"

namespace {

// 100 ms a buffer: a tone needs no finer steps, and fewer buffers mean fewer wake-ups.
constexpr std::size_t kChunkSamples = sonarel::kWavePlayRate / 10;

}  // namespace

// The state one playback shares with the appsrc streaming thread: the converted samples, the index
// of the next sample to send, the timestamp of the next buffer, and whether to wrap at the end.
// Start fills it completely before handing it to the callbacks.
struct SonarelFilePlayer::Feed {
    std::vector<std::int16_t> samples;
    std::size_t position = 0;
    GstClockTime time = 0;
    bool loop = false;
};

namespace {

// Runs on the appsrc streaming thread each time the source wants data, and pushes one chunk of up
// to kChunkSamples samples. For example, a 1,000-sample file with 800-sample chunks goes out as
// 800 samples and then 200; the next call either ends the stream or, when looping, starts again
// from sample 0.
void OnNeedData(GstAppSrc* src, guint, gpointer data) {
    auto& feed = *static_cast<SonarelFilePlayer::Feed*>(data);
    if (feed.position >= feed.samples.size()) {
        if (!feed.loop) {
            gst_app_src_end_of_stream(src);
            return;
        }
        // Only the read position wraps, while feed.time keeps growing, so timestamps stay
        // increasing across every pass of a loop.
        feed.position = 0;
    }
    const std::size_t count = std::min(kChunkSamples, feed.samples.size() - feed.position);
    GstBuffer* buffer =
        gst_buffer_new_memdup(feed.samples.data() + feed.position, count * sizeof(std::int16_t));
    GST_BUFFER_PTS(buffer) = feed.time;
    // The duration comes from the sample count. gst_util_uint64_scale keeps count × GST_SECOND
    // from overflowing before the division.
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(count, GST_SECOND, sonarel::kWavePlayRate);
    feed.time += GST_BUFFER_DURATION(buffer);
    feed.position += count;
    // gst_app_src_push_buffer takes ownership of the buffer, so it is not unreferenced here.
    gst_app_src_push_buffer(src, buffer);
}

}  // namespace

SonarelFilePlayer::SonarelFilePlayer() = default;

SonarelFilePlayer::~SonarelFilePlayer() {
    // Stop joins the bus thread and frees the pipeline and feed before the members go away.
    Stop();
}

bool SonarelFilePlayer::Start(const std::string& path, bool loop, float volume, GstElement* sink) {
    // Any earlier playback is torn down first, so its thread and pipeline never see the feed this
    // call builds.
    Stop();
    // A null sink reads no file and leads straight to returning false.
    auto samples = sink ? sonarel::ReadWaveFile(path) : std::nullopt;
    if (!samples) {
        if (sink) {
            // Taking the floating reference and then dropping it frees the sink whether it was
            // still floating or already sunk. This keeps the ownership promise on failure.
            gst_object_unref(gst_object_ref_sink(sink));
        }
        return false;
    }
    // Scaling is skipped at exactly 1.0. Otherwise each product is rounded and clamped to 16 bits,
    // so 20000 at volume 2.0 becomes 32767, not a wrapped value.
    if (volume != 1.0f) {
        for (std::int16_t& s : *samples) {
            s = static_cast<std::int16_t>(std::clamp(std::lround(s * volume), -32768L, 32767L));
        }
    }
    GstElement* pipeline = gst_pipeline_new("fileplay");
    GstElement* src = gst_element_factory_make("appsrc", nullptr);
    if (!pipeline || !src) {
        // None of these has been added to a bin yet, so each one that exists is freed here, the
        // caller's sink included.
        for (GstElement* e : {pipeline, src, sink}) {
            if (e) {
                gst_object_unref(gst_object_ref_sink(e));
            }
        }
        return false;
    }
    auto feed = std::make_unique<Feed>();
    feed->samples = std::move(*samples);
    feed->loop = loop;
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout",
                                        G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT,
                                        sonarel::kWavePlayRate, "channels", G_TYPE_INT, 1, nullptr);
    // Time format makes appsrc run a time segment, matching the nanosecond PTS values that
    // OnNeedData stamps.
    g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
    gst_caps_unref(caps);
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = OnNeedData;
    // The feed outlives the pipeline: Stop() puts the pipeline in NULL before it is freed.
    gst_app_src_set_callbacks(GST_APP_SRC(src), &callbacks, feed.get(), nullptr);
    // The bin sinks the floating references of src and sink. From here on, unreferencing the
    // pipeline frees all three elements.
    gst_bin_add_many(GST_BIN(pipeline), src, sink, nullptr);
    bool ok = gst_element_link(src, sink);
    // Preroll first, so an output that cannot take the audio fails here rather than later.
    ok = ok && gst_element_set_state(pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE &&
         gst_element_get_state(pipeline, nullptr, nullptr, 3 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS;
    ok = ok && gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    if (!ok) {
        // The pipeline goes to NULL, which stops the streaming thread, before the local feed is
        // destroyed on return.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        return false;
    }
    // The members are set only after the pipeline plays. stop_ is cleared before the thread
    // starts, because an earlier Stop left it true and Run would otherwise exit at once.
    pipeline_ = pipeline;
    feed_ = std::move(feed);
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

// Polls the bus in 50 ms slices, so a Stop request is seen within about 50 ms. Playback ends at
// the first end-of-stream or error message. The pipeline is left for Stop to unreference.
void SonarelFilePlayer::Run() {
    GstBus* bus = gst_element_get_bus(pipeline_);
    const auto kinds = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
    while (!stop_.load()) {
        GstMessage* msg = gst_bus_timed_pop_filtered(bus, 50 * GST_MSECOND, kinds);
        if (msg != nullptr) {
            gst_message_unref(msg);
            break;  // end of file or an error
        }
    }
    gst_object_unref(bus);
    // After a natural end, the pipeline is already in NULL here and Playing() turns false, but the
    // pipeline is freed only by a later Stop or the destructor.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    running_ = false;
}

// The order matters: raise the flag, join the thread, set the pipeline to NULL and free it, and
// only then free the feed the streaming thread was reading. With nothing playing, it only resets
// the members.
void SonarelFilePlayer::Stop() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }
    feed_.reset();
    running_ = false;
}
