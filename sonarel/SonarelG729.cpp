// The G.729 encoder element over libbcg729 ("quillog729enc"); quillog729dec decodes.
//
// Each 10 ms of 8 kHz mono S16 audio (80 samples) becomes one 10-byte G.729 frame; rtpg729pay
// then packs two frames into each 20 ms packet. Voice activity detection (Annex B) stays off, so
// every frame is a full speech frame and packet sizes never vary.
#include <gst/audio/gstaudioencoder.h>
#include <gst/gst.h>

extern "C" {
#include <bcg729/encoder.h>
}

#include "sonarel/SonarelCodecs.h"

namespace {

// 80 samples is 10 ms at 8 kHz, and each frame encodes to 10 bytes.
constexpr int kFrameSamples = 80;
constexpr int kFrameBytes = 10;
// Together with the fixed frame size, this lets the base class hand over at most 160 samples (320
// bytes) per call.
constexpr int kFramesPerCall = 2;  // one 20 ms input buffer per handle_frame where possible

// The bcg729 channel context lives from EncStart to EncStop and is null outside that span.
struct QuilloG729Enc {
    GstAudioEncoder parent;
    bcg729EncoderChannelContextStruct* context;
};

struct QuilloG729EncClass {
    GstAudioEncoderClass parent_class;
};

GType quillo_g729_enc_get_type();

// A checked cast from any instance pointer to the encoder struct, used by every virtual method
// below.
#define QUILLO_G729_ENC(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), quillo_g729_enc_get_type(), QuilloG729Enc))

G_DEFINE_TYPE(QuilloG729Enc, quillo_g729_enc, GST_TYPE_AUDIO_ENCODER)

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)8000, "
                    "channels=(int)1"));

GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/G729, rate=(int)8000, channels=(int)1"));

// Creates the context only when none exists. A null result returns FALSE, so the encoder fails to
// start rather than encoding with no state.
gboolean EncStart(GstAudioEncoder* encoder) {
    QuilloG729Enc* self = QUILLO_G729_ENC(encoder);
    if (self->context == nullptr) {
        self->context = initBcg729EncoderChannel(0);
    }
    return self->context != nullptr;
}

// Freeing the context and clearing the pointer means a later start begins with fresh encoder
// state.
gboolean EncStop(GstAudioEncoder* encoder) {
    QuilloG729Enc* self = QUILLO_G729_ENC(encoder);
    if (self->context != nullptr) {
        closeBcg729EncoderChannel(self->context);
        self->context = nullptr;
    }
    return TRUE;
}

// The output caps are fixed, whatever the input info holds. Setting min and max to 80 makes the
// base class deliver only whole frames. The return value reflects only whether the output format
// was accepted.
gboolean EncSetFormat(GstAudioEncoder* encoder, GstAudioInfo*) {
    GstCaps* caps =
        gst_caps_new_simple("audio/G729", "rate", G_TYPE_INT, 8000, "channels", G_TYPE_INT, 1, nullptr);
    const gboolean ok = gst_audio_encoder_set_output_format(encoder, caps);
    gst_caps_unref(caps);
    gst_audio_encoder_set_frame_samples_min(encoder, kFrameSamples);
    gst_audio_encoder_set_frame_samples_max(encoder, kFrameSamples);
    gst_audio_encoder_set_frame_max(encoder, kFramesPerCall);
    // A last partial frame at the end of a stream is dropped rather than padded.
    gst_audio_encoder_set_hard_min(encoder, TRUE);
    return ok;
}

// The base class keeps ownership of input, so it is mapped but never unreferenced here. For
// example, a 320-byte input gives 2 frames and a 20-byte output, reported as 160 samples consumed.
GstFlowReturn EncHandleFrame(GstAudioEncoder* encoder, GstBuffer* input) {
    QuilloG729Enc* self = QUILLO_G729_ENC(encoder);
    if (input == nullptr) {
        return GST_FLOW_OK;  // drain: nothing is held back
    }
    GstMapInfo in;
    if (!gst_buffer_map(input, &in, GST_MAP_READ)) {
        return GST_FLOW_ERROR;
    }
    // Whole frames only: with the hard minimum set, the input size is a multiple of 160 bytes.
    const int frames = static_cast<int>(in.size / (2 * kFrameSamples));
    GstBuffer* output =
        gst_audio_encoder_allocate_output_buffer(encoder, static_cast<gsize>(frames * kFrameBytes));
    GstMapInfo out;
    if (!gst_buffer_map(output, &out, GST_MAP_WRITE)) {
        gst_buffer_unmap(input, &in);
        gst_buffer_unref(output);
        return GST_FLOW_ERROR;
    }
    const auto* samples = reinterpret_cast<const int16_t*>(in.data);
    gsize written = 0;
    for (int f = 0; f < frames; ++f) {
        uint8_t length = 0;
        // Each frame is written at the next free offset. The library reports how many bytes it
        // wrote.
        bcg729Encoder(self->context, samples + f * kFrameSamples, out.data + written, &length);
        written += length;  // 10 without VAD
    }
    gst_buffer_unmap(output, &out);
    gst_buffer_unmap(input, &in);
    // The buffer is trimmed to the bytes actually written, in case any frame came out shorter than
    // 10 bytes.
    gst_buffer_set_size(output, written);
    // Passing the sample count lets the base class advance timestamps and release the consumed
    // input.
    return gst_audio_encoder_finish_frame(encoder, output, frames * kFrameSamples);
}

void quillo_g729_enc_class_init(QuilloG729EncClass* klass) {
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    GstAudioEncoderClass* base = GST_AUDIO_ENCODER_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    gst_element_class_set_static_metadata(element, "G.729 encoder", "Codec/Encoder/Audio",
                                          "G.729 Annex A encoder over libbcg729", "Quillo");
    base->start = EncStart;
    base->stop = EncStop;
    base->set_format = EncSetFormat;
    base->handle_frame = EncHandleFrame;
}

// The context stays null until EncStart, so EncStop is harmless before any start.
void quillo_g729_enc_init(QuilloG729Enc* self) {
    self->context = nullptr;
}

}  // namespace

// The static makes the G.729 encoder's registration run on the first call only. The two calls
// after it run on every call.
void RegisterSonarelElements() {
    static const gboolean registered =
        gst_element_register(nullptr, "quillog729enc", GST_RANK_NONE, quillo_g729_enc_get_type());
    (void)registered;
    RegisterSonarelG729Decoder();
    RegisterSonarelG711();
}
