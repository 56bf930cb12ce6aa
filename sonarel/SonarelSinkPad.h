// The one pad of our end-of-pipeline elements (the socket's sender, the test speaker): buffers go
// to the element's chain function; events end here, as nothing lies downstream to tell.
#pragma once

#include <gst/gst.h>

inline gboolean SwallowEvent(GstPad*, GstObject*, GstEvent* event) {
    gst_event_unref(event);
    return TRUE;
}

// Adds the "sink" pad of the element's class template with `chain`; returns it.
inline GstPad* AddEndSinkPad(GstElement* element, GstPadChainFunction chain) {
    GstPadTemplate* templ = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(element), "sink");
    GstPad* pad = gst_pad_new_from_template(templ, "sink");
    gst_pad_set_chain_function(pad, chain);
    gst_pad_set_event_function(pad, SwallowEvent);
    gst_element_add_pad(element, pad);
    return pad;
}
