// A video graph that reports the box text of a failed step once: the step that failed names
// itself and the steps around it, which fail because of it, stay quiet until the graph is
// created anew. Both the send and the receive graph build their filters through it.
#pragma once

#include <gst/gst.h>

#include <cstdint>

#include "media/video/VideoGraph.h"

// Holds a pad reference until the scope ends.
struct PadRef {
    PadRef() = default;
    explicit PadRef(GstPad* p) : pad(p) {}
    PadRef(const PadRef&) = delete;
    PadRef& operator=(const PadRef&) = delete;
    ~PadRef() {
        if (pad) {
            gst_object_unref(pad);
        }
    }
    GstPad* pad = nullptr;
};

// The box texts of the four ways adding a filter after a pin can fail.
struct FilterStepTexts {
    const char* create;   // the filter could not be made
    const char* add;      // the graph would not take it
    const char* inPin;    // it has no input pin
    const char* connect;  // the pin would not link to that input
};

class ReportingVideoGraph : public VideoGraph {
public:
    void SetErrorReporter(VideoErrorReporter reporter) { report_ = std::move(reporter); }

    // A new pipeline, with the next failure's box armed again.
    long CreateReported(const char* name);
    // Reports the call's box text unless a failure since the graph's creation already has.
    long Fail(long hr, const char* call);
    // Adds a made filter (null when making it failed) and links the pin to its first input.
    long AddAfter(GstElement* filter, GstPad* pin, const FilterStepTexts& texts);
    // The picture renderer named "Video Renderer" after the pin.
    long AddPictureRendererAfter(GstPad* pin);
    // The first output of the named filter (a reference for the caller), or null.
    GstPad* OutputOf(const char* name) const;
    // Starts the pipeline; a failed start reports its box text.
    long RunReported();
    // Hands the window's picture to the renderer; nothing without a graph or a window.
    void AttachWindow(uintptr_t window);

private:
    bool failureShown_ = false;  // since the graph was last created
    VideoErrorReporter report_;
};
