// A GStreamer element between an appsrc and an appsink, for testing codec elements buffer by buffer.
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <cstdint>
#include <vector>

#include "sonarel/SonarelCodecs.h"

namespace testsupport {

// appsrc ! <element> ! appsink, fed and drained one buffer at a time.
class OneElement {
public:
    // outCaps, when given, is what the sink accepts (an encoder may choose its output by it).
    OneElement(const char* element, const char* inCaps, const char* outCaps = nullptr) {
        gst_init(nullptr, nullptr);
        RegisterSonarelElements();
        pipeline_ = gst_pipeline_new(nullptr);
        src_ = gst_element_factory_make("appsrc", nullptr);
        GstElement* middle = gst_element_factory_make(element, nullptr);
        sink_ = gst_element_factory_make("appsink", nullptr);
        if (!pipeline_ || !src_ || !middle || !sink_) {
            return;
        }
        GstCaps* caps = gst_caps_from_string(inCaps);
        g_object_set(src_, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
        gst_caps_unref(caps);
        g_object_set(sink_, "sync", FALSE, nullptr);
        if (outCaps) {
            GstCaps* accepted = gst_caps_from_string(outCaps);
            g_object_set(sink_, "caps", accepted, nullptr);
            gst_caps_unref(accepted);
        }
        gst_bin_add_many(GST_BIN(pipeline_), src_, middle, sink_, nullptr);
        ok_ = gst_element_link_many(src_, middle, sink_, nullptr) &&
              gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }
    ~OneElement() {
        if (pipeline_) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
        }
    }
    bool ok() const { return ok_; }

    // Pushes one buffer and returns what came out of it (nothing after 30 s).
    std::vector<uint8_t> Run(const std::vector<uint8_t>& in, GstClockTime pts) {
        GstBuffer* buffer = gst_buffer_new_memdup(in.data(), in.size());
        GST_BUFFER_PTS(buffer) = pts;
        gst_app_src_push_buffer(GST_APP_SRC(src_), buffer);
        std::vector<uint8_t> out;
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 30 * GST_SECOND);
        if (sample) {
            GstMapInfo map;
            GstBuffer* b = gst_sample_get_buffer(sample);
            if (gst_buffer_map(b, &map, GST_MAP_READ)) {
                out.assign(map.data, map.data + map.size);
                gst_buffer_unmap(b, &map);
            }
            gst_sample_unref(sample);
        }
        return out;
    }

private:
    GstElement* pipeline_ = nullptr;
    GstElement* src_ = nullptr;
    GstElement* sink_ = nullptr;
    bool ok_ = false;
};

}  // namespace testsupport
