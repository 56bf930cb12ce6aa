// What the send and the receive graph share: one GStreamer pipeline whose "filters" are named
// elements or bins (a bin where a filter takes several elements), pins as pads, the picture
// renderer that hands frames to a picture window, the links as text, and the error box text.
//
// Threads: built, run and released under the media lock by the owning stream; the streaming
// threads touch only the picture target (its own lock) and the log, never the media lock.
#pragma once

#include <gst/gst.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/video/VideoPicture.h"

// Failure codes of the graph steps (negative, as the callers test them).
inline constexpr long kVideoFail = static_cast<long>(static_cast<int32_t>(0x80004005));  // E_FAIL
inline constexpr long kVideoNoInput = -1;  // a missing device or an empty format list

// "FAILED(hr=0x%x) in <call>\n", at most 512 characters.
std::string VideoErrorText(long hr, const std::string& call);

// Receives the box text of each failed step. The streams queue them; the media manager shows
// them after it has let go of the media lock.
using VideoErrorReporter = std::function<void(const std::string& text)>;

// The index-th pad of that direction (from 0), with a reference the caller drops; null when none.
GstPad* GetPin(GstElement* filter, GstPadDirection direction, int index);
// Links an output pin to an input pin; false when they cannot be linked.
bool ConnectPins(GstPad* out, GstPad* in);
// A bin of the elements linked in order, with the first one's input and the last one's output as
// its pins. Null (and the elements dropped) when an element is missing or they do not link.
GstElement* MakeChainBin(const char* name, std::initializer_list<GstElement*> chain);
// An element of a factory, or null when the plug-in is missing (logged).
GstElement* MakeElement(const char* factory, const char* name = nullptr);
// Dotted text of an IPv4 address in network byte order.
std::string VideoAddressText(uint32_t addressNetworkOrder);

class VideoGraph {
public:
    VideoGraph();
    ~VideoGraph();
    VideoGraph(const VideoGraph&) = delete;
    VideoGraph& operator=(const VideoGraph&) = delete;

    // A new, empty pipeline (any previous one released first).
    bool Create(const char* name);
    // Stops the pipeline and drops it; the picture window is let go of as well.
    void Release();
    bool Exists() const { return pipeline_ != nullptr; }

    bool Add(GstElement* filter);
    // Starts the pipeline; kVideoFail when it cannot go to playing.
    long Run();

    // The renderer of a picture window: frames as RGBx to whatever picture is attached.
    GstElement* MakePictureRenderer(const char* name);
    void AttachPicture(std::shared_ptr<VideoPicture> picture);

    // Every link between the pipeline's filters as "from -> to", sorted.
    std::vector<std::string> Links() const;
    // A filter of the pipeline by name (a new reference), or null.
    GstElement* Find(const char* name) const;

private:
    struct PictureTarget {
        std::mutex lock;
        std::shared_ptr<VideoPicture> picture;
    };
    static GstFlowReturn OnSample(GstElement* sink, gpointer data);

    GstElement* pipeline_ = nullptr;
    std::shared_ptr<PictureTarget> target_;
};
