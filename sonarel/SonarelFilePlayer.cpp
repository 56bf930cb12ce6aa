// Local file play for tones and announcements.
#include "sonarel/SonarelFilePlayer.h"

#include <gst/gst.h>
#include <sys/stat.h>

SonarelFilePlayer::~SonarelFilePlayer() {
    Stop();
}

bool SonarelFilePlayer::Start(const std::string& path, bool loop, float volume, GstElement* sink) {
    Stop();
    struct stat st {};
    if (sink == nullptr || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (sink) {
            gst_object_unref(gst_object_ref_sink(sink));
        }
        return false;
    }
    GstElement* pipeline = gst_pipeline_new("fileplay");
    GstElement* src = gst_element_factory_make("filesrc", nullptr);
    GstElement* parse = gst_element_factory_make("wavparse", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* gain = gst_element_factory_make("volume", nullptr);
    if (!pipeline || !src || !parse || !convert || !resample || !gain) {
        for (GstElement* e : {pipeline, src, parse, convert, resample, gain, sink}) {
            if (e) {
                gst_object_unref(gst_object_ref_sink(e));
            }
        }
        return false;
    }
    g_object_set(src, "location", path.c_str(), nullptr);
    g_object_set(gain, "volume", static_cast<double>(volume), nullptr);
    gst_bin_add_many(GST_BIN(pipeline), src, parse, convert, resample, gain, sink, nullptr);
    bool ok = gst_element_link_many(src, parse, convert, resample, gain, sink, nullptr);
    // Preroll first, so a file that is not WAVE audio fails here rather than later.
    ok = ok && gst_element_set_state(pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE &&
         gst_element_get_state(pipeline, nullptr, nullptr, 3 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS;
    if (ok && loop) {
        ok = gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                     static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_SEGMENT),
                                     0);
    }
    ok = ok && gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    if (!ok) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        return false;
    }
    pipeline_ = pipeline;
    loop_ = loop;
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void SonarelFilePlayer::Run() {
    GstBus* bus = gst_element_get_bus(pipeline_);
    const auto kinds =
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_SEGMENT_DONE);
    while (!stop_.load()) {
        GstMessage* msg = gst_bus_timed_pop_filtered(bus, 50 * GST_MSECOND, kinds);
        if (msg == nullptr) {
            continue;
        }
        const GstMessageType type = GST_MESSAGE_TYPE(msg);
        gst_message_unref(msg);
        if (type == GST_MESSAGE_SEGMENT_DONE && loop_) {
            gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GST_SEEK_FLAG_SEGMENT, 0);
            continue;
        }
        break;  // end of file, an error, or a segment end without looping
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    running_ = false;
}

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
    running_ = false;
}
