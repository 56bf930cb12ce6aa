// The frames between the program and the page host: what each side reads from a stream, and what a
// reader refuses before it holds or parses anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webpages/PageHostProtocol.h"

namespace pagehost {
namespace {

// The value is packed as four bytes, most significant first: 0x01020304 gives bytes 01 02 03 04.
std::string U32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// A frame with the given length field, type byte and text, the rest of the head zero.
std::string RawFrame(std::uint32_t length, std::uint8_t type, const std::string& text = {}) {
    // The length field counts the head and the text but not itself. It may disagree with the bytes
    // that follow, which lets the cases build short or oversized frames.
    return U32(length) + std::string(1, static_cast<char>(type)) + std::string(kHeadBytes - 1, '\0') + text;
}

TEST(PageHostProtocol, EveryFieldComesBackAsSent) {
    // The request and number take values close to the top of their 32-bit and 64-bit ranges, so a
    // field cut short would show.
    Message sent(MessageType::e_answer, 7, 0xfffffffe, 0x0102030405060708ull);
    sent.width = 396;
    sent.height = 184;
    // The explicit length keeps the NUL and "tail": 3 + 6 + 4 + 1 + 4 = 18 bytes.
    sent.text = std::string("<p>页面</p>\0tail", 18);
    FrameReader reader(Sender::e_host);
    const std::string frame = EncodeFrame(sent);
    // A byte at a time: a frame is whole only with its last byte.
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
        reader.Append(&frame[i], 1);
        Message none;
        ASSERT_EQ(reader.Next(none), FrameReader::Result::e_need_more) << i;
    }
    // Only this last byte completes the frame.
    reader.Append(&frame.back(), 1);
    Message got;
    ASSERT_EQ(reader.Next(got), FrameReader::Result::e_message);
    EXPECT_EQ(got.type, sent.type);
    EXPECT_EQ(got.view, sent.view);
    EXPECT_EQ(got.request, sent.request);
    EXPECT_EQ(got.number, sent.number);
    EXPECT_EQ(got.width, sent.width);
    EXPECT_EQ(got.height, sent.height);
    EXPECT_EQ(got.text, sent.text);
    // Nothing is left held once the whole frame has been handed out.
    EXPECT_EQ(reader.Pending(), 0u);
}

TEST(PageHostProtocol, ManyFramesInOneReadComeOutInOrder) {
    FrameReader reader(Sender::e_program);
    std::string stream;
    for (std::uint32_t view = 1; view <= 3; ++view) {
        Message navigate(MessageType::e_navigate, view);
        navigate.text = "http://127.0.0.1/" + std::to_string(view);
        stream += EncodeFrame(navigate);
    }
    // Only the first 10 bytes of a close frame are sent, so after the three whole frames the
    // reader must wait for the rest.
    stream += EncodeFrame(Message(MessageType::e_close, 9)).substr(0, 10);
    reader.Append(stream.data(), stream.size());
    Message got;
    for (std::uint32_t view = 1; view <= 3; ++view) {
        ASSERT_EQ(reader.Next(got), FrameReader::Result::e_message);
        EXPECT_EQ(got.view, view);
        EXPECT_EQ(got.text, "http://127.0.0.1/" + std::to_string(view));
    }
    EXPECT_EQ(reader.Next(got), FrameReader::Result::e_need_more);
    // The partial frame stays buffered, and Pending counts its 10 bytes.
    EXPECT_EQ(reader.Pending(), 10u);
}

TEST(PageHostProtocol, GoodAndBadFrames) {
    const auto opened = static_cast<std::uint8_t>(MessageType::e_opened);
    const auto navigate = static_cast<std::uint8_t>(MessageType::e_navigate);
    struct Case {
        const char* what;
        Sender sender;
        std::string bytes;
        FrameReader::Result result;
        // An empty fault text matches any Fault(), since find("") returns 0, so the cases that
        // succeed check only the result.
        const char* fault;  // part of the reason given
    };
    // A 4-byte length over kMaxFrameBytes is refused before any head or text arrives. A type the
    // other side may send counts as an unknown type.
    const std::vector<Case> cases = {
        {"a head and no text", Sender::e_host, RawFrame(kHeadBytes, opened), FrameReader::Result::e_message,
         ""},
        {"text up to the bound", Sender::e_program,
         RawFrame(kMaxFrameBytes, navigate, std::string(kMaxTextBytes, 'a')), FrameReader::Result::e_message,
         ""},
        {"over the bound by one byte, refused on its length alone", Sender::e_program,
         U32(kMaxFrameBytes + 1), FrameReader::Result::e_fault, "over the bound"},
        {"a length of four gigabytes", Sender::e_host, U32(0xffffffff) + "x", FrameReader::Result::e_fault,
         "over the bound"},
        {"too short for its head", Sender::e_host, U32(kHeadBytes - 1) + std::string(kHeadBytes - 1, '\x40'),
         FrameReader::Result::e_fault, "too short"},
        {"an empty frame", Sender::e_host, U32(0), FrameReader::Result::e_fault, "too short"},
        {"cut in its length", Sender::e_host, U32(kHeadBytes).substr(0, 3), FrameReader::Result::e_need_more,
         ""},
        {"cut in its head", Sender::e_host, RawFrame(kHeadBytes, opened).substr(0, 12),
         FrameReader::Result::e_need_more, ""},
        {"cut in its text", Sender::e_program, RawFrame(kHeadBytes + 5, navigate, "http"),
         FrameReader::Result::e_need_more, ""},
        {"an unknown type", Sender::e_host, RawFrame(kHeadBytes, 0), FrameReader::Result::e_fault,
         "unknown type"},
        {"type 255", Sender::e_program, RawFrame(kHeadBytes, 255), FrameReader::Result::e_fault,
         "unknown type"},
        {"the program's type from the host", Sender::e_host, RawFrame(kHeadBytes, navigate),
         FrameReader::Result::e_fault, "unknown type"},
        {"the host's type from the program", Sender::e_program, RawFrame(kHeadBytes, opened),
         FrameReader::Result::e_fault, "unknown type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameReader reader(c.sender);
        reader.Append(c.bytes.data(), c.bytes.size());
        Message got;
        EXPECT_EQ(reader.Next(got), c.result);
        EXPECT_NE(reader.Fault().find(c.fault), std::string::npos) << reader.Fault();
        // After a fault the reader drops what it holds and refuses every later frame, even a good
        // one.
        if (c.result == FrameReader::Result::e_fault) {
            // Nothing after a fault is read, and nothing is held.
            const std::string good = EncodeFrame(Message(MessageType::e_close, 1));
            reader.Append(good.data(), good.size());
            EXPECT_EQ(reader.Next(got), FrameReader::Result::e_fault);
            EXPECT_EQ(reader.Pending(), 0u);
        }
    }
}

TEST(PageHostProtocol, TextOverTheBoundIsCutToFit) {
    Message big(MessageType::e_answer, 1, 1);
    big.text.assign(kMaxTextBytes + 100, 'x');
    const std::string frame = EncodeFrame(big);
    // EncodeFrame cuts the text to kMaxTextBytes. The frame is then 4 length bytes plus
    // kMaxFrameBytes, the same bound as the "text up to the bound" case.
    EXPECT_EQ(frame.size(), 4 + kMaxFrameBytes);
    FrameReader reader(Sender::e_host);
    reader.Append(frame.data(), frame.size());
    Message got;
    ASSERT_EQ(reader.Next(got), FrameReader::Result::e_message);
    EXPECT_EQ(got.text.size(), kMaxTextBytes);
}

}  // namespace
}  // namespace pagehost
