// WAVE decoding for file play: what is accepted, how it is converted, and what is refused.
#include "sonarel/WaveFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Writes the low byte first and then the high byte, which is the little-endian order WAVE uses for
// every integer field.
void Put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

// Builds a 32-bit little-endian field from two 16-bit halves, the low half first; for example,
// 8000 gives the bytes 0x40 0x1F 0x00 0x00.
void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A WAVE file: format tag, channels, rate and bits as given, then `data` as the data chunk
// (declared size `declared`, or the real size when negative), with an odd-sized chunk before it.
std::string Wave(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits, const std::string& data,
                 long declared = -1) {
    // Builds the 16-byte PCM format body. The byte rate and block align are derived from the given
    // fields, so a zero channel count gives zero for both.
    std::string fmt;
    Put16(fmt, tag);
    Put16(fmt, channels);
    Put32(fmt, rate);
    Put32(fmt, rate * channels * bits / 8);
    Put16(fmt, channels * bits / 8);
    Put16(fmt, bits);
    std::string body = "WAVE";
    body += "fmt ";
    Put32(body, static_cast<std::uint32_t>(fmt.size()));
    body += fmt;
    // The 3-byte LIST chunk plus its pad byte checks that the decoder skips unknown chunks and
    // rounds odd chunk sizes up to even.
    body += "LIST";
    Put32(body, 3);
    body += "abc";
    body += '\0';  // the pad byte of the odd chunk
    body += "data";
    Put32(body, static_cast<std::uint32_t>(declared < 0 ? static_cast<long>(data.size()) : declared));
    body += data;
    std::string file = "RIFF";
    // The RIFF size counts everything after the size field, including the "WAVE" tag.
    Put32(file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

std::string Samples16(const std::vector<int>& values) {
    std::string s;
    for (int v : values) {
        // Masking keeps the two's-complement bit pattern, so -1000 is written as 0xFC18.
        Put16(s, static_cast<unsigned>(v) & 0xFFFF);
    }
    return s;
}

TEST(WaveFile, ConvertsToEightKilohertzMono) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::int16_t> expected;
    };
    const Case cases[] = {
        {"8 kHz mono 16-bit as it is",
         Wave(1, 1, 8000, 16, Samples16({0, 1000, -1000, 32767, -32768})),
         {0, 1000, -1000, 32767, -32768}},
        {"stereo is averaged", Wave(1, 2, 8000, 16, Samples16({1000, 3000, -200, -400})), {2000, -300}},
        {"8-bit unsigned is centred and widened",
         Wave(1, 1, 8000, 8, std::string("\x80\xFF\x00", 3)),
         {0, 127 * 256, -128 * 256}},
        {"16 kHz keeps every other sample",
         Wave(1, 1, 16000, 16, Samples16({0, 5, 10, 15, 20, 25})),
         {0, 10, 20}},
        {"4 kHz is interpolated",
         Wave(1, 1, 4000, 16, Samples16({0, 100, 200})),
         {0, 50, 100, 150, 200, 200}},
        {"a data chunk cut short plays what it has", Wave(1, 1, 8000, 16, Samples16({7, 8}), 1000), {7, 8}},
        {"a half sample at the end is dropped", Wave(1, 1, 8000, 16, Samples16({7}) + "x"), {7}},
    };
    // Expected values traced through the cases: stereo (1000+3000)/2 = 2000 and (-200-400)/2 =
    // -300. Unsigned 8-bit 0x80 maps to 0. Going from 4 kHz to 8 kHz adds midpoints and repeats
    // the last sample, since nothing follows it.
    for (const Case& c : cases) {
        const auto got = sonarel::DecodeWave(c.file);
        ASSERT_TRUE(got.has_value()) << c.what;
        EXPECT_EQ(*got, c.expected) << c.what;
    }
}

TEST(WaveFile, RefusesWhatIsNotPlainPcm) {
    // Three 16-bit samples: enough data for the cases whose only fault lies in the format fields.
    const std::string one = Samples16({1, 2, 3});
    const std::string notWave(
        "RIFF\x04\x00\x00\x00"
        "AVI ",
        12);
    // The file ends two bytes into its format chunk, so the decoder must check lengths before it
    // reads the channel and rate fields.
    const std::string shortFormat(
        "RIFF\x10\x00\x00\x00"
        "WAVEfmt \x20\x00\x00\x00\x01\x00",
        22);
    struct Case {
        const char* what;
        std::string file;
    };
    // The "no data chunk" case keeps 12 bytes of RIFF header, 8 of fmt header, 16 of format body
    // and 12 of the LIST chunk, so it ends exactly where "data" would begin.
    const Case cases[] = {
        {"empty", ""},
        {"not RIFF", "not a wave file at all"},
        {"RIFF but not WAVE", notWave},
        {"compressed (A-law)", Wave(6, 1, 8000, 8, "abc")},
        {"24-bit", Wave(1, 1, 8000, 24, "abcdef")},
        {"no channels", Wave(1, 0, 8000, 16, one)},
        {"an absurd rate", Wave(1, 1, 10, 16, one)},
        {"no samples", Wave(1, 1, 8000, 16, "")},
        {"no data chunk", Wave(1, 1, 8000, 16, one).substr(0, 12 + 8 + 16 + 12)},
        {"a format chunk cut short", shortFormat},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(sonarel::DecodeWave(c.file).has_value()) << c.what;
    }
    // A file that cannot be read is refused in the same way as bad content.
    EXPECT_FALSE(sonarel::ReadWaveFile("/nonexistent/tone.wav").has_value());
}

}  // namespace
