// The G.729 decoder element over libbcg729 ("quillog729dec"), the counterpart of quillog729enc.
//
// Each RTP payload (as rtpg729depay hands it on) is a run of 10-byte speech frames, possibly
// ended by one 2-byte Annex B SID frame; every frame becomes 80 samples (10 ms) of 8 kHz mono S16
// audio. A payload of any other length carries a broken tail: its whole frames still play and the
// tail is concealed as a lost frame, so the packet keeps its time and nothing downstream slips.
#include <gst/audio/gstaudiodecoder.h>
#include <gst/gst.h>

#include <cstdint>

extern "C" {
#include <bcg729/decoder.h>
}

#include "sonarel/SonarelCodecs.h"

namespace {

constexpr int kFrameSamples = 80;
constexpr gsize kFrameBytes = 10;
constexpr gsize kSidBytes = 2;

struct QuilloG729Dec {
    GstAudioDecoder parent;
    bcg729DecoderChannelContextStruct* context;
};

struct QuilloG729DecClass {
    GstAudioDecoderClass parent_class;
};

GType quillo_g729_dec_get_type();

#define QUILLO_G729_DEC(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), quillo_g729_dec_get_type(), QuilloG729Dec))

G_DEFINE_TYPE(QuilloG729Dec, quillo_g729_dec, GST_TYPE_AUDIO_DECODER)

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/G729, rate=(int)8000, channels=(int)1"));

GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)8000, "
                    "channels=(int)1"));

gboolean DecStart(GstAudioDecoder* decoder) {
    QuilloG729Dec* self = QUILLO_G729_DEC(decoder);
    if (self->context == nullptr) {
        self->context = initBcg729DecoderChannel();
    }
    return self->context != nullptr;
}

gboolean DecStop(GstAudioDecoder* decoder) {
    QuilloG729Dec* self = QUILLO_G729_DEC(decoder);
    if (self->context != nullptr) {
        closeBcg729DecoderChannel(self->context);
        self->context = nullptr;
    }
    return TRUE;
}

gboolean DecSetFormat(GstAudioDecoder* decoder, GstCaps*) {
    GstAudioInfo info;
    gst_audio_info_init(&info);
    gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16LE, 8000, 1, nullptr);
    return gst_audio_decoder_set_output_format(decoder, &info);
}

// Frames in a payload of `size` bytes: whole speech frames, then a SID frame or a broken tail.
int FrameCount(gsize size) {
    return static_cast<int>(size / kFrameBytes + (size % kFrameBytes != 0 ? 1 : 0));
}

// Without a parse step each input buffer arrives whole: one RTP payload per call.
GstFlowReturn DecHandleFrame(GstAudioDecoder* decoder, GstBuffer* input) {
    QuilloG729Dec* self = QUILLO_G729_DEC(decoder);
    if (input == nullptr) {
        return GST_FLOW_OK;  // drain: nothing is held back
    }
    GstMapInfo in;
    if (!gst_buffer_map(input, &in, GST_MAP_READ)) {
        return GST_FLOW_ERROR;
    }
    const int frames = FrameCount(in.size);
    if (frames == 0) {
        gst_buffer_unmap(input, &in);
        return gst_audio_decoder_finish_frame(decoder, nullptr, 1);
    }
    GstBuffer* output =
        gst_audio_decoder_allocate_output_buffer(decoder, static_cast<gsize>(frames) * kFrameSamples * 2);
    GstMapInfo out;
    if (!gst_buffer_map(output, &out, GST_MAP_WRITE)) {
        gst_buffer_unmap(input, &in);
        gst_buffer_unref(output);
        return GST_FLOW_ERROR;
    }
    auto* samples = reinterpret_cast<int16_t*>(out.data);
    gsize offset = 0;
    for (int f = 0; f < frames; ++f, samples += kFrameSamples) {
        const gsize left = in.size - offset;
        if (left >= kFrameBytes) {
            bcg729Decoder(self->context, in.data + offset, kFrameBytes, 0, 0, 0, samples);
            offset += kFrameBytes;
        } else if (left == kSidBytes) {
            bcg729Decoder(self->context, in.data + offset, kSidBytes, 0, 1, 0, samples);
            offset += kSidBytes;
        } else {
            static const uint8_t kNoFrame[kFrameBytes] = {};
            bcg729Decoder(self->context, kNoFrame, 0, 1, 0, 0, samples);  // conceal the broken tail
            offset = in.size;
        }
    }
    gst_buffer_unmap(output, &out);
    gst_buffer_unmap(input, &in);
    return gst_audio_decoder_finish_frame(decoder, output, 1);
}

void quillo_g729_dec_class_init(QuilloG729DecClass* klass) {
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    GstAudioDecoderClass* base = GST_AUDIO_DECODER_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    gst_element_class_set_static_metadata(element, "G.729 decoder", "Codec/Decoder/Audio",
                                          "G.729 Annex A decoder over libbcg729", "Quillo");
    base->start = DecStart;
    base->stop = DecStop;
    base->set_format = DecSetFormat;
    base->handle_frame = DecHandleFrame;
}

void quillo_g729_dec_init(QuilloG729Dec* self) {
    self->context = nullptr;
    gst_audio_decoder_set_needs_format(GST_AUDIO_DECODER(self), TRUE);
}

}  // namespace

void RegisterSonarelG729Decoder() {
    static const gboolean registered =
        gst_element_register(nullptr, "quillog729dec", GST_RANK_NONE, quillo_g729_dec_get_type());
    (void)registered;
}
