// The G.711 elements: every code decodes as GStreamer's reference decoders decode it, and every
// 16-bit sample encodes to a neighbouring level of the law the payloader downstream asks for.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/sonarel/ElementHarness.h"

namespace {

using testsupport::OneElement;

constexpr const char* kRaw = "audio/x-raw,format=S16LE,layout=interleaved,rate=8000,channels=1";

struct Law {
    const char* name;
    const char* caps;
    const char* referenceDecoder;
};

const Law kLaws[] = {
    {"mu-law", "audio/x-mulaw,rate=8000,channels=1", "mulawdec"},
    {"A-law", "audio/x-alaw,rate=8000,channels=1", "alawdec"},
};

std::vector<uint8_t> AllCodes() {
    std::vector<uint8_t> codes(256);
    for (int c = 0; c < 256; ++c) {
        codes[c] = static_cast<uint8_t>(c);
    }
    return codes;
}

bool Installed(const char* element) {
    gst_init(nullptr, nullptr);
    GstElementFactory* factory = gst_element_factory_find(element);
    if (factory) {
        gst_object_unref(factory);
    }
    return factory != nullptr;
}

std::vector<int16_t> Decode(const char* element, const Law& law, const std::vector<uint8_t>& codes) {
    OneElement decoder(element, law.caps);
    EXPECT_TRUE(decoder.ok()) << element;
    const auto bytes = decoder.Run(codes, 0);
    std::vector<int16_t> levels(bytes.size() / 2);
    std::memcpy(levels.data(), bytes.data(), levels.size() * 2);
    return levels;
}

TEST(SonarelG711, EveryCodeDecodesAsTheReferenceDecoderDecodesIt) {
    for (const Law& law : kLaws) {
        if (!Installed(law.referenceDecoder)) {
            GTEST_SKIP() << law.referenceDecoder << " is not installed";
        }
        const auto ours = Decode("quillog711dec", law, AllCodes());
        const auto reference = Decode(law.referenceDecoder, law, AllCodes());
        ASSERT_EQ(ours.size(), 256u) << law.name;
        EXPECT_EQ(ours, reference) << law.name;
    }
}

// Encoding is pinned by two properties over all 65536 samples: each decoded level encodes back to
// itself, and louder samples never give quieter levels. Together they put every decision
// threshold between two neighbouring levels of the law the sink asked for.
TEST(SonarelG711, EverySampleEncodesBetweenTheNeighbouringLevelsOfTheLawAskedFor) {
    for (const Law& law : kLaws) {
        const auto levels = Decode("quillog711dec", law, AllCodes());
        ASSERT_EQ(levels.size(), 256u);
        std::vector<uint8_t> samples(65536 * 2);
        for (int i = 0; i < 65536; ++i) {
            const auto s = static_cast<int16_t>(i - 32768);
            std::memcpy(&samples[static_cast<size_t>(i) * 2], &s, 2);
        }
        OneElement encoder("quillog711enc", kRaw, law.caps);
        ASSERT_TRUE(encoder.ok()) << law.name;
        const auto codes = encoder.Run(samples, 0);
        ASSERT_EQ(codes.size(), 65536u) << law.name;
        auto decoded = [&](int x) { return levels[codes[static_cast<size_t>(x + 32768)]]; };
        int faults = 0;
        for (int x = -32767; x <= 32767; ++x) {
            if (decoded(x) < decoded(x - 1) && ++faults <= 5) {
                ADD_FAILURE() << law.name << ": " << x << " gives " << decoded(x) << " below "
                              << decoded(x - 1);
            }
        }
        for (int16_t level : levels) {
            if (decoded(level) != level && ++faults <= 5) {
                ADD_FAILURE() << law.name << ": level " << level << " encodes as " << decoded(level);
            }
        }
        EXPECT_EQ(faults, 0) << law.name;
    }
}

// Straight from the RTP demultiplexer: the payload is found behind CSRCs and a header extension
// and before padding; a packet too short for what its header announces plays nothing.
TEST(SonarelG711, RtpPacketsDecodeTheirPayloadOnly) {
    struct Case {
        const char* what;
        std::vector<uint8_t> header;  // after it: 160 payload bytes of 0xFF (silence), then padding
        uint8_t padding;
        size_t cut;  // bytes removed from the end
        size_t samples;
    };
    const std::vector<uint8_t> plain = {0x80, 0, 0, 1, 0, 0, 0, 160, 1, 2, 3, 4};
    const Case cases[] = {
        {"plain", plain, 0, 0, 160},
        {"two CSRCs", {0x82, 0, 0, 1, 0, 0, 0, 160, 1, 2, 3, 4, 9, 9, 9, 9, 8, 8, 8, 8}, 0, 0, 160},
        {"header extension of one word",
         {0x90, 0, 0, 1, 0, 0, 0, 160, 1, 2, 3, 4, 0xBE, 0xDE, 0, 1, 7, 7, 7, 7},
         0,
         0,
         160},
        {"four bytes of padding", {0xA0, 0, 0, 1, 0, 0, 0, 160, 1, 2, 3, 4}, 4, 0, 160},
        {"extension longer than the packet",
         {0x90, 0, 0, 1, 0, 0, 0, 160, 1, 2, 3, 4, 0xBE, 0xDE, 0x10, 0},
         0,
         0,
         0},
        {"CSRCs beyond the end", {0x8F, 0, 0, 1, 0, 0, 0, 160, 1, 2, 3, 4}, 0, 160 - 20, 0},
        {"shorter than a header", plain, 0, 160 + 4, 0},
        {"not RTP version 2", {0x40, 0, 0, 1, 0, 0, 0, 160, 1, 2, 3, 4}, 0, 0, 0},
    };
    OneElement decoder("quillog711dec", "application/x-rtp,media=audio,clock-rate=8000,encoding-name=PCMU");
    ASSERT_TRUE(decoder.ok());
    for (const auto& c : cases) {
        std::vector<uint8_t> packet = c.header;
        packet.insert(packet.end(), 160, 0xFF);
        if (c.padding > 0) {
            packet.insert(packet.end(), c.padding - 1, 0);
            packet.push_back(c.padding);
        }
        packet.resize(packet.size() - c.cut);
        const auto pcm = decoder.Run(packet, 0);
        EXPECT_EQ(pcm.size(), c.samples * 2) << c.what;
        for (uint8_t byte : pcm) {
            ASSERT_EQ(byte, 0) << c.what << ": only the payload (mu-law silence) is decoded";
        }
    }
}

// Making RTP itself, the encoder packs whatever sizes the capture device hands over into 20 ms
// packets of one stream: consecutive sequence numbers, timestamps 160 apart, one SSRC, the marker
// on the first, and the same codes as plain encoding.
TEST(SonarelG711, RtpModePacksTwentyMillisecondPacketsOfOneStream) {
    struct Case {
        const char* encoding;
        const char* pt;
        int payloadType;
        const char* plainCaps;
    };
    const Case cases[] = {
        {"PCMU", "0", 0, "audio/x-mulaw,rate=8000,channels=1"},
        {"PCMA", "96", 96, "audio/x-alaw,rate=8000,channels=1"},
    };
    const size_t chunks[] = {100, 220, 320, 1000};  // 1640 samples: ten packets, 40 left over
    for (const auto& c : cases) {
        OneElement rtp("quillog711enc", kRaw, nullptr, {{"encoding-name", c.encoding}, {"pt", c.pt}});
        OneElement plain("quillog711enc", kRaw, c.plainCaps);
        ASSERT_TRUE(rtp.ok());
        ASSERT_TRUE(plain.ok());
        std::vector<std::vector<uint8_t>> packets;
        std::vector<uint8_t> codes;
        int16_t next = 0;
        GstClockTime pts = 0;
        for (size_t samples : chunks) {
            std::vector<uint8_t> raw(samples * 2);
            for (size_t i = 0; i < samples; ++i) {
                next = static_cast<int16_t>(next + 397);  // a sawtooth through many levels
                std::memcpy(&raw[i * 2], &next, 2);
            }
            for (auto& p : rtp.RunAll(raw, pts)) {
                packets.push_back(std::move(p));
            }
            const auto more = plain.Run(raw, pts);
            codes.insert(codes.end(), more.begin(), more.end());
            pts += samples * GST_SECOND / 8000;
        }
        ASSERT_EQ(packets.size(), 10u) << c.encoding;
        auto u16 = [](const std::vector<uint8_t>& p, size_t at) {
            return static_cast<uint16_t>((p[at] << 8) | p[at + 1]);
        };
        auto u32 = [&](const std::vector<uint8_t>& p, size_t at) {
            return (static_cast<uint32_t>(u16(p, at)) << 16) | u16(p, at + 2);
        };
        for (size_t k = 0; k < packets.size(); ++k) {
            const auto& p = packets[k];
            ASSERT_EQ(p.size(), 12u + 160u) << c.encoding << " packet " << k;
            EXPECT_EQ(p[0], 0x80) << "version 2, no padding, extension or CSRC";
            EXPECT_EQ(p[1] & 0x7F, c.payloadType);
            EXPECT_EQ((p[1] & 0x80) != 0, k == 0) << "marker on the first packet only";
            EXPECT_EQ(u32(p, 8), u32(packets[0], 8)) << "one SSRC";
            EXPECT_EQ(static_cast<uint16_t>(u16(p, 2) - u16(packets[0], 2)), k);
            EXPECT_EQ(u32(p, 4) - u32(packets[0], 4), 160u * k);
            EXPECT_TRUE(std::equal(p.begin() + 12, p.end(), codes.begin() + static_cast<long>(160 * k)))
                << c.encoding << " packet " << k << " carries the plain encoder's codes";
        }
    }
}

}  // namespace
