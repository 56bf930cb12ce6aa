// Video capture devices: what the system offers (GStreamer's device monitor), which one the
// program takes (the first with a 176- or 352-pixel-wide format), and which of its formats a
// picture size asks for.
#pragma once

#include <gst/gst.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct VideoCaptureDevice {
    std::string name;
    // Its formats in the device's own order, as GStreamer caps text.
    std::string caps;
    // A new source element for the device (floating reference), or null when it cannot be made.
    std::function<GstElement*()> createSource;
};

// Once per process before any other GStreamer call of the video engine; false when GStreamer
// cannot start. The video plug-ins themselves load only when their elements are first made.
bool EnsureGStreamer();

// The system's video capture devices, in the monitor's order.
std::vector<VideoCaptureDevice> ListVideoCaptureDevices();

// True when one of the device's formats is 176 or 352 pixels wide.
bool HasUsableFormat(const VideoCaptureDevice& device);

// The device's first format of the given width as fixed caps text with that frame rate (or the
// format's own rate when it cannot take that one), or nothing: the device keeps its format.
std::optional<std::string> CaptureFormatFor(const VideoCaptureDevice& device, int width, int framesPerSecond);

// Frames per second for a rate in tenths. A peer may announce any rate down to nothing (an H.263
// picture interval of 31 or 32 is under one frame a second): the rate is at least 1.
int FramesPerSecond(int frameRateTenths);

// Width and height of a picture size kind (2 QCIF, 4 CIF); false for any other kind.
bool PictureSizeOf(int sizeKind, int& width, int& height);
