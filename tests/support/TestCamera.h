// A synthetic camera for tests and benchmarks (there is no webcam in CI): GStreamer's test source
// as a live capture device with a QCIF and a CIF format.
#pragma once

#include <gst/gst.h>

#include <string>

#include "media/video/VideoCaptureDevice.h"

// pattern: a videotestsrc pattern name ("red", "blue", "smpte", ...).
inline VideoCaptureDevice TestCamera(std::string pattern,
                                     std::string caps =
                                         "video/x-raw,format=I420,width=176,height=144;"
                                         "video/x-raw,format=I420,width=352,height=288") {
    VideoCaptureDevice d;
    d.name = "test camera (" + pattern + ")";
    d.caps = std::move(caps);
    d.createSource = [pattern] {
        GstElement* e = gst_element_factory_make("videotestsrc", nullptr);
        if (e) {
            g_object_set(e, "is-live", TRUE, nullptr);
            gst_util_set_object_arg(G_OBJECT(e), "pattern", pattern.c_str());
        }
        return e;
    };
    return d;
}
