// The pipeline under both video graphs.
#include "media/video/VideoGraph.h"

#include <arpa/inet.h>
#include <gst/app/gstappsink.h>

#include <algorithm>
#include <cstdio>

#include "app/Log.h"

std::string VideoErrorText(long hr, const std::string& call) {
    char text[512];
    // The code prints as unsigned hex, so -1 shows as 0xffffffff; snprintf cuts longer text at 511
    // characters.
    std::snprintf(text, sizeof text, "FAILED(hr=0x%x) in %s\n", static_cast<unsigned>(hr), call.c_str());
    return text;
}

GstPad* GetPin(GstElement* filter, GstPadDirection direction, int index) {
    if (!filter) {
        return nullptr;
    }
    GstIterator* it = direction == GST_PAD_SRC ? gst_element_iterate_src_pads(filter)
                                               : gst_element_iterate_sink_pads(filter);
    GValue item = G_VALUE_INIT;
    GstPad* found = nullptr;
    int seen = 0;
    bool done = false;
    while (!done && !found) {
        switch (gst_iterator_next(it, &item)) {
            case GST_ITERATOR_OK: {
                auto* pad = GST_PAD(g_value_get_object(&item));
                // The reference is taken before g_value_reset, which drops the iterator's own hold
                // on the pad.
                if (seen++ == index) {
                    found = GST_PAD(gst_object_ref(pad));
                }
                g_value_reset(&item);
                break;
            }
            case GST_ITERATOR_RESYNC:
                // The pad list changed during iteration, so counting restarts and the index refers
                // to the new list.
                gst_iterator_resync(it);
                seen = 0;
                break;
            default:
                done = true;
                break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

bool ConnectPins(GstPad* out, GstPad* in) {
    return out && in && GST_PAD_LINK_SUCCESSFUL(gst_pad_link(out, in));
}

GstElement* MakeElement(const char* factory, const char* name) {
    GstElement* e = gst_element_factory_make(factory, name);
    if (!e) {
        LogError("MakeElement()", std::string("GStreamer element missing: ") + factory);
    }
    return e;
}

GstElement* MakeChainBin(const char* name, std::initializer_list<GstElement*> chain) {
    // All elements are checked before a bin exists; on a missing one each present element is sunk
    // and dropped, since a floating reference would otherwise stay owned by nobody.
    const bool complete = std::all_of(chain.begin(), chain.end(), [](GstElement* e) { return e != nullptr; });
    // An empty list also returns null, which the begin() dereference below relies on.
    if (!complete || chain.size() == 0) {
        for (GstElement* e : chain) {
            if (e) {
                gst_object_unref(gst_object_ref_sink(e));
            }
        }
        return nullptr;
    }
    GstElement* bin = gst_bin_new(name);
    GstElement* previous = nullptr;
    for (GstElement* e : chain) {
        gst_bin_add(GST_BIN(bin), e);
        if (previous && !gst_element_link(previous, e)) {
            // Dropping the bin also drops every element already added to it.
            gst_object_unref(gst_object_ref_sink(bin));
            return nullptr;
        }
        previous = e;
    }
    // Each ghost pad appears only if the end element has that static pad; a chain ending in an
    // appsink gives a bin with a "sink" pin only.
    if (GstPad* in = gst_element_get_static_pad(*chain.begin(), "sink")) {
        gst_element_add_pad(bin, gst_ghost_pad_new("sink", in));
        gst_object_unref(in);
    }
    if (GstPad* out = gst_element_get_static_pad(previous, "src")) {
        gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
        gst_object_unref(out);
    }
    return bin;
}

std::string VideoAddressText(uint32_t addressNetworkOrder) {
    in_addr a{};
    a.s_addr = addressNetworkOrder;
    char text[INET_ADDRSTRLEN] = {};
    // When inet_ntop fails, the zeroed buffer makes the result empty.
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// The picture target outlives each pipeline, so one attachment slot serves every Create and
// Release.
VideoGraph::VideoGraph() : target_(std::make_shared<PictureTarget>()) {}

VideoGraph::~VideoGraph() {
    Release();
}

namespace {

// Streaming threads report here: a log line, nothing that waits for the media lock.
GstBusSyncReply LogBusError(GstBus*, GstMessage* message, gpointer) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        LogError("VideoGraph", std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + ": " +
                                   (error ? error->message : "error"));
        g_clear_error(&error);
    }
    return GST_BUS_DROP;
}

}  // namespace

bool VideoGraph::Create(const char* name) {
    // Releasing first stops any previous pipeline and detaches its picture before the new one is
    // made.
    Release();
    pipeline_ = gst_pipeline_new(name);
    if (!pipeline_) {
        return false;
    }
    GstBus* bus = gst_element_get_bus(pipeline_);
    // The sync handler runs on the posting thread and drops every message, so nothing piles up on
    // a bus that no one reads.
    gst_bus_set_sync_handler(bus, LogBusError, nullptr, nullptr);
    gst_object_unref(bus);
    return true;
}

void VideoGraph::Release() {
    if (pipeline_) {
        // Setting the state to NULL stops the streaming threads before the last reference goes.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }
    // A later pipeline starts with no picture, so it cannot paint into the previous window.
    AttachPicture(nullptr);
}

bool VideoGraph::Add(GstElement* filter) {
    return pipeline_ && filter && gst_bin_add(GST_BIN(pipeline_), filter);
}

long VideoGraph::Run() {
    // Only an outright failure counts; an asynchronous change is taken as started.
    if (!pipeline_ || gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        return kVideoFail;
    }
    return 0;
}

GstElement* VideoGraph::MakePictureRenderer(const char* name) {
    GstElement* sink = MakeElement("appsink");
    GstElement* format = MakeElement("capsfilter");
    if (format) {
        // The caps filter forces RGBx, so videoconvert delivers the 4-byte pixels that OnSample
        // copies.
        GstCaps* caps = gst_caps_from_string("video/x-raw,format=RGBx");
        g_object_set(format, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }
    if (sink) {
        // Frames are taken as they arrive rather than at clock time; with drop set, at most two
        // wait and older ones are discarded.
        g_object_set(sink, "sync", FALSE, "max-buffers", 2, "drop", TRUE, nullptr);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink* s, gpointer data) { return OnSample(GST_ELEMENT(s), data); };
        // Each appsink owns a heap copy of the shared pointer, freed by the destroy callback, so
        // the target lives as long as any sink using it.
        gst_app_sink_set_callbacks(
            GST_APP_SINK(sink), &callbacks, new std::shared_ptr<PictureTarget>(target_),
            [](gpointer data) { delete static_cast<std::shared_ptr<PictureTarget>*>(data); });
    }
    GstElement* queue = MakeElement("queue");
    if (queue) {
        // A slow painter loses frames, never holds up the encoder beside it.
        g_object_set(queue, "leaky", 2, "max-size-buffers", 2, nullptr);
    }
    // If any MakeElement returns null, MakeChainBin drops all the others.
    return MakeChainBin(name, {queue, MakeElement("videoconvert"), format, sink});
}

GstFlowReturn VideoGraph::OnSample(GstElement* sink, gpointer data) {
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample) {
        return GST_FLOW_EOS;
    }
    std::shared_ptr<VideoPicture> picture;
    {
        // The picture is copied out under the target lock, so AttachPicture can swap it meanwhile;
        // Present then runs without that lock.
        auto& target = *static_cast<std::shared_ptr<PictureTarget>*>(data);
        std::lock_guard<std::mutex> hold(target->lock);
        picture = target->picture;
    }
    const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    VideoFrame frame;
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    // With no picture attached, the sample is still pulled and then just released.
    if (picture && gst_structure_get_int(s, "width", &frame.width) &&
        gst_structure_get_int(s, "height", &frame.height) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // The rows are taken as packed, e.g. 176 by 144 needs 101376 bytes; a shorter buffer is
        // skipped.
        const size_t size = static_cast<size_t>(frame.width) * frame.height * 4;
        if (map.size >= size) {
            frame.pixels.assign(map.data, map.data + size);
            gst_buffer_unmap(buffer, &map);
            picture->Present(std::move(frame));
        } else {
            gst_buffer_unmap(buffer, &map);
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void VideoGraph::AttachPicture(std::shared_ptr<VideoPicture> picture) {
    std::lock_guard<std::mutex> hold(target_->lock);
    target_->picture = std::move(picture);
}

std::vector<std::string> VideoGraph::Links() const {
    std::vector<std::string> links;
    if (!pipeline_) {
        return links;
    }
    GstIterator* it = gst_bin_iterate_elements(GST_BIN(pipeline_));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        // Only the pipeline's own children are walked; a link into a bin's ghost pad names the
        // bin, not the element inside it.
        for (GList* l = element->srcpads; l; l = l->next) {
            GstPad* peer = gst_pad_get_peer(GST_PAD(l->data));
            if (!peer) {
                continue;
            }
            if (GstElement* to = gst_pad_get_parent_element(peer)) {
                links.push_back(std::string(GST_ELEMENT_NAME(element)) + " -> " + GST_ELEMENT_NAME(to));
                gst_object_unref(to);
            }
            gst_object_unref(peer);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    // Sorting makes the text independent of iteration order.
    std::sort(links.begin(), links.end());
    return links;
}

GstElement* VideoGraph::Find(const char* name) const {
    // The name lookup also searches child bins; the caller drops the returned reference.
    return pipeline_ ? gst_bin_get_by_name(GST_BIN(pipeline_), name) : nullptr;
}
