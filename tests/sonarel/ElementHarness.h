// One codec element under GstHarness: buffers go in and come out on the test's own thread, so
// the sanitizers see every hand-over.
#pragma once

#include <gst/check/gstharness.h>
#include <gst/gst.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "sonarel/SonarelCodecs.h"

namespace testsupport {

class OneElement {
public:
    // outCaps, when given, is what downstream accepts (an encoder may choose its output by it);
    // properties are set before any caps arrive.
    OneElement(const char* element, const char* inCaps, const char* outCaps = nullptr,
               std::initializer_list<std::pair<const char*, const char*>> properties = {}) {
        gst_init(nullptr, nullptr);
        RegisterSonarelElements();
        if (GstElement* probe = gst_element_factory_make(element, nullptr)) {
            gst_object_unref(gst_object_ref_sink(probe));
        } else {
            return;  // not installed: ok() says so
        }
        harness_ = gst_harness_new(element);
        for (const auto& [name, value] : properties) {
            gst_util_set_object_arg(G_OBJECT(harness_->element), name, value);
        }
        if (outCaps) {
            gst_harness_set_sink_caps_str(harness_, outCaps);
        }
        gst_harness_set_src_caps_str(harness_, inCaps);
    }
    ~OneElement() {
        if (harness_) {
            gst_harness_teardown(harness_);
        }
    }
    OneElement(const OneElement&) = delete;
    OneElement& operator=(const OneElement&) = delete;
    bool ok() const { return harness_ != nullptr; }

    // Pushes one buffer and returns the buffers the element made of it (none if it made none).
    std::vector<std::vector<uint8_t>> RunAll(const std::vector<uint8_t>& in, GstClockTime pts) {
        GstBuffer* buffer = gst_buffer_new_memdup(in.data(), in.size());
        GST_BUFFER_PTS(buffer) = pts;
        std::vector<std::vector<uint8_t>> out;
        if (gst_harness_push(harness_, buffer) != GST_FLOW_OK) {
            return out;
        }
        while (GstBuffer* result = gst_harness_try_pull(harness_)) {
            GstMapInfo map;
            if (gst_buffer_map(result, &map, GST_MAP_READ)) {
                out.emplace_back(map.data, map.data + map.size);
                gst_buffer_unmap(result, &map);
            }
            gst_buffer_unref(result);
        }
        return out;
    }

    // The same, the buffers' bytes end to end.
    std::vector<uint8_t> Run(const std::vector<uint8_t>& in, GstClockTime pts) {
        std::vector<uint8_t> joined;
        for (const auto& b : RunAll(in, pts)) {
            joined.insert(joined.end(), b.begin(), b.end());
        }
        return joined;
    }

private:
    GstHarness* harness_ = nullptr;
};

}  // namespace testsupport
