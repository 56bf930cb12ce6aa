// Capture device discovery and format choice over GStreamer.
#include "media/video/VideoCaptureDevice.h"

#include <mutex>

#include "app/Log.h"
#include "sdp/CodecMasks.h"

bool EnsureGStreamer() {
    static std::once_flag once;
    static bool ready = false;
    // call_once runs the initialisation a single time even with concurrent callers; later calls
    // return that first result and never retry, so a failed start stays failed for the process.
    std::call_once(once, [] {
        GError* error = nullptr;
        ready = gst_init_check(nullptr, nullptr, &error);
        if (!ready) {
            LogError("EnsureGStreamer()", error ? error->message : "gst_init failed");
            g_clear_error(&error);
        }
    });
    return ready;
}

std::vector<VideoCaptureDevice> ListVideoCaptureDevices() {
    std::vector<VideoCaptureDevice> devices;
    if (!EnsureGStreamer()) {
        return devices;
    }
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    // Only devices of class "Video/Source" are listed; other device classes are filtered out by
    // the monitor.
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    GList* list = gst_device_monitor_get_devices(monitor);
    for (GList* l = list; l; l = l->next) {
        GstDevice* device = GST_DEVICE(l->data);
        VideoCaptureDevice d;
        gchar* name = gst_device_get_display_name(device);
        // A device without a display name gets an empty name.
        d.name = name ? name : "";
        g_free(name);
        // A device without caps keeps empty caps text, which HasUsableFormat and CaptureFormatFor
        // treat as having no format.
        if (GstCaps* caps = gst_device_get_caps(device)) {
            gchar* text = gst_caps_to_string(caps);
            d.caps = text;
            g_free(text);
            gst_caps_unref(caps);
        }
        // The list's references are dropped below, so each device takes its own, owned by a
        // shared_ptr that the createSource closure copies; the device lives as long as any copy of
        // that function.
        gst_object_ref(device);
        std::shared_ptr<GstDevice> held(device, [](GstDevice* p) { gst_object_unref(p); });
        d.createSource = [held] { return gst_device_create_element(held.get(), nullptr); };
        devices.push_back(std::move(d));
    }
    g_list_free_full(list, gst_object_unref);
    gst_object_unref(monitor);
    return devices;
}

namespace {

// Whether the structure allows the width (a fixed value, a range or a list).
bool AllowsWidth(const GstStructure* s, int width) {
    // A structure without a width field would intersect with any probe, hence the has_field test;
    // e.g. a width range from 160 to 640 allows 176, while a list of 320 and 640 does not.
    GstStructure* probe = gst_structure_new(gst_structure_get_name(s), "width", G_TYPE_INT, width, nullptr);
    const bool ok = gst_structure_has_field(s, "width") && gst_structure_can_intersect(s, probe);
    gst_structure_free(probe);
    return ok;
}

}  // namespace

bool HasUsableFormat(const VideoCaptureDevice& device) {
    if (device.caps.empty() || !EnsureGStreamer()) {
        return false;
    }
    // Caps text that does not parse gives null caps, and the loop then finds nothing usable.
    GstCaps* caps = gst_caps_from_string(device.caps.c_str());
    bool usable = false;
    for (guint i = 0; caps && i < gst_caps_get_size(caps) && !usable; ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        usable = AllowsWidth(s, 176) || AllowsWidth(s, 352);
    }
    if (caps) {
        gst_caps_unref(caps);
    }
    return usable;
}

std::optional<std::string> CaptureFormatFor(const VideoCaptureDevice& device, int width,
                                            int framesPerSecond) {
    if (device.caps.empty() || !EnsureGStreamer()) {
        return std::nullopt;
    }
    GstCaps* caps = gst_caps_from_string(device.caps.c_str());
    std::optional<std::string> chosen;
    // The loop stops at the first structure, in the device's order, that allows the width.
    for (guint i = 0; caps && i < gst_caps_get_size(caps) && !chosen; ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        if (!AllowsWidth(s, width)) {
            continue;
        }
        GstStructure* format = gst_structure_copy(s);
        gst_structure_set(format, "width", G_TYPE_INT, width, nullptr);
        GstStructure* rate = gst_structure_new(gst_structure_get_name(s), "framerate", GST_TYPE_FRACTION,
                                               framesPerSecond, 1, nullptr);
        // The rate is set only where the format has none or allows it; a format fixed at 30/1
        // asked for 15 keeps 30/1.
        if (!gst_structure_has_field(s, "framerate") || gst_structure_can_intersect(s, rate)) {
            gst_structure_set(format, "framerate", GST_TYPE_FRACTION, framesPerSecond, 1, nullptr);
        }
        gst_structure_free(rate);
        GstCaps* fixed = gst_caps_new_full(format, nullptr);
        // Fixation picks one value for every field still left as a range or list (a height range
        // becomes one height), so the text names a single format.
        fixed = gst_caps_fixate(fixed);
        gchar* text = gst_caps_to_string(fixed);
        chosen = text;
        g_free(text);
        gst_caps_unref(fixed);
    }
    if (caps) {
        gst_caps_unref(caps);
    }
    return chosen;
}

int FramesPerSecond(int frameRateTenths) {
    // Integer division truncates: 75 tenths gives 7, while 5 tenths gives 0 and is raised to 1.
    const int fps = frameRateTenths / 10;
    return fps < 1 ? 1 : fps;
}

bool PictureSizeOf(int sizeKind, int& width, int& height) {
    if (sizeKind == e_size_qcif) {
        width = 176;
        height = 144;
        return true;
    }
    if (sizeKind == e_size_cif) {
        width = 352;
        height = 288;
        return true;
    }
    return false;
}
