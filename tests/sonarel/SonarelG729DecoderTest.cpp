// The G.729 decoder element: payloads from our encoder come back as the tone that went in, and
// every payload, well-formed or not, turns into exactly the audio time it stands for.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/media/AudioAnalysis.h"
#include "tests/sonarel/ElementHarness.h"

namespace {

constexpr int kPacketSamples = 160;  // 20 ms at 8 kHz

constexpr const char* kRaw = "audio/x-raw,format=S16LE,layout=interleaved,rate=8000,channels=1";
constexpr const char* kG729 = "audio/G729,rate=8000,channels=1";

std::vector<uint8_t> TonePacket(double frequency, int index) {
    std::vector<uint8_t> bytes(kPacketSamples * 2);
    auto* samples = reinterpret_cast<int16_t*>(bytes.data());
    for (int i = 0; i < kPacketSamples; ++i) {
        const double t = static_cast<double>(index * kPacketSamples + i) / 8000.0;
        samples[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * frequency * t));
    }
    return bytes;
}

std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST(SonarelG729Decoder, EncodedToneDecodesToTheSameTone) {
    testsupport::OneElement encoder("quillog729enc", kRaw);
    testsupport::OneElement decoder("quillog729dec", kG729);
    ASSERT_TRUE(encoder.ok());
    ASSERT_TRUE(decoder.ok());
    std::vector<int16_t> pcm;
    for (int k = 0; k < 50; ++k) {  // one second
        const GstClockTime pts = static_cast<GstClockTime>(k) * 20 * GST_MSECOND;
        const auto payload = encoder.Run(TonePacket(440, k), pts);
        ASSERT_EQ(payload.size(), 20u) << "two 10-byte frames per 20 ms";
        const auto decoded = decoder.Run(payload, pts);
        ASSERT_EQ(decoded.size(), kPacketSamples * 2u);
        const auto samples = AsSamples(decoded);
        pcm.insert(pcm.end(), samples.begin(), samples.end());
    }
    // The codec needs a few frames to settle; judge the rest.
    const size_t from = 8000 / 5;
    EXPECT_GT(audiotest::RmsDbfs(pcm, from), -20.0);
    EXPECT_GE(audiotest::ToneDb(pcm, 440, from) - audiotest::ToneDb(pcm, 1000, from), 20.0);
}

// Every payload keeps its place in time: whole frames, a trailing SID frame, and broken tails
// (concealed as one lost frame) each give 80 samples per frame.
TEST(SonarelG729Decoder, EveryPayloadLengthGivesItsFramesOfAudio) {
    struct Case {
        size_t bytes;
        size_t samples;
    };
    const Case cases[] = {
        {10, 80},   // one speech frame
        {20, 160},  // the usual 20 ms packet
        {22, 240},  // two speech frames and a comfort-noise (SID) frame
        {2, 80},    // SID frame alone
        {7, 80},    // broken: a frame cut short
        {13, 160},  // broken: a frame and a stray tail
        {1, 80},
    };
    testsupport::OneElement decoder("quillog729dec", kG729);
    ASSERT_TRUE(decoder.ok());
    GstClockTime pts = 0;
    for (const auto& c : cases) {
        std::vector<uint8_t> payload(c.bytes);
        for (size_t i = 0; i < payload.size(); ++i) {
            payload[i] = static_cast<uint8_t>(i * 37 + 11);  // arbitrary bits: any frame must decode
        }
        EXPECT_EQ(decoder.Run(payload, pts).size(), c.samples * 2) << c.bytes << " bytes";
        pts += c.samples * GST_SECOND / 8000;
    }
}

}  // namespace
