// One box per failure over the shared pipeline.
#include "media/video/ReportingVideoGraph.h"

#include "media/video/VideoCaptureDevice.h"

// Clears the flag before creating, so a failure of this creation is still reported; the flag
// covers only failures since the last call.
long ReportingVideoGraph::CreateReported(const char* name) {
    failureShown_ = false;
    if (!EnsureGStreamer() || !Create(name)) {
        return Fail(kVideoFail,
                    "CoCreateInstance( CLSID_FilterGraph, NULL, CLSCTX_INPROC, IID_IGraphBuilder, (void "
                    "**)&m_pGraphBuilder )");
    }
    return 0;
}

long ReportingVideoGraph::Fail(long hr, const char* call) {
    // Later failures still return their own code, so callers can tell the step from the result
    // even when no box appears.
    if (failureShown_) {
        return hr;
    }
    // Set even when no reporter is set, so a reporter set afterwards never shows an earlier
    // failure.
    failureShown_ = true;
    if (report_) {
        report_(VideoErrorText(hr, call));
    }
    return hr;
}

long ReportingVideoGraph::AddAfter(GstElement* filter, GstPad* pin, const FilterStepTexts& texts) {
    if (!filter) {
        return Fail(kVideoFail, texts.create);
    }
    if (!Add(filter)) {
        return Fail(kVideoFail, texts.add);
    }
    // PadRef drops the input pad's reference on every return below, including a failed connect.
    PadRef in{GetPin(filter, GST_PAD_SINK, 0)};
    if (!in.pad) {
        return Fail(kVideoFail, texts.inPin);
    }
    if (!ConnectPins(pin, in.pad)) {
        return Fail(kVideoFail, texts.connect);
    }
    return 0;
}

long ReportingVideoGraph::AddPictureRendererAfter(GstPad* pin) {
    return AddAfter(
        MakePictureRenderer("Video Renderer"), pin,
        {"CoCreateInstance(CLSID_VideoRenderer , NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter, (void "
         "**)&m_pRenderFilter)",
         "m_pFilterGraph->AddFilter(m_pRenderFilter, L\"Video Renderer\")",
         "get_pin(m_pRenderFilter, PINDIR_INPUT, 0, &pRenderIn)", "m_pGraphBuilder->Connect(pIn,pRenderIn)"});
}

GstPad* ReportingVideoGraph::OutputOf(const char* name) const {
    GstElement* filter = Find(name);
    // GetPin returns null for a null filter, so an unknown name gives null here.
    GstPad* out = GetPin(filter, GST_PAD_SRC, 0);
    // Find hands over a new reference, and the pad carries its own, so only the element's
    // reference is dropped.
    if (filter) {
        gst_object_unref(filter);
    }
    return out;
}

long ReportingVideoGraph::RunReported() {
    const long hr = Run();
    // Only negative codes report; Run gives either kVideoFail or 0.
    return hr < 0 ? Fail(hr, "m_pMediaControl->Run()") : 0;
}

void ReportingVideoGraph::AttachWindow(uintptr_t window) {
    if (!Exists() || window == 0) {
        return;
    }
    // A handle with no live picture gives null, which detaches the picture currently attached.
    AttachPicture(VideoPicture::FromHandle(window));
}
