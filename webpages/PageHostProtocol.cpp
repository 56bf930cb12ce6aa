// The page host's frames.
#include "webpages/PageHostProtocol.h"

#include <algorithm>

namespace pagehost {

namespace {

// Writes most significant byte first, so 0x01020304 becomes the bytes 01 02 03 04.
void PutU32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xff));
    }
}

void PutU64(std::string& out, std::uint64_t value) {
    PutU32(out, static_cast<std::uint32_t>(value >> 32));
    PutU32(out, static_cast<std::uint32_t>(value));
}

// The unsigned char cast keeps bytes at or above 0x80 from sign-extending into the high bits.
std::uint32_t GetU32(const char* at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(at[i]);
    }
    return value;
}

std::uint64_t GetU64(const char* at) {
    return (static_cast<std::uint64_t>(GetU32(at)) << 32) | GetU32(at + 4);
}

}  // namespace

// A type byte outside the enum matches no case and falls through to false, so the reader faults on
// it.
bool SentBy(MessageType type, Sender sender) {
    switch (type) {
        case MessageType::e_open:
        case MessageType::e_close:
        case MessageType::e_navigate:
        case MessageType::e_read_body:
        case MessageType::e_run_script:
            return sender == Sender::e_program;
        case MessageType::e_opened:
        case MessageType::e_load_finished:
        case MessageType::e_answer:
        case MessageType::e_open_outside:
            return sender == Sender::e_host;
    }
    return false;
}

std::string EncodeFrame(const Message& message) {
    // Cutting the text at kMaxTextBytes keeps the length within kMaxFrameBytes, which the reader
    // rejects beyond; empty text gives a length of kHeadBytes, 25.
    const std::size_t textBytes = std::min(message.text.size(), kMaxTextBytes);
    std::string out;
    out.reserve(4 + kHeadBytes + textBytes);
    PutU32(out, static_cast<std::uint32_t>(kHeadBytes + textBytes));
    out.push_back(static_cast<char>(message.type));
    PutU32(out, message.view);
    PutU32(out, message.request);
    PutU64(out, message.number);
    PutU32(out, message.width);
    PutU32(out, message.height);
    out.append(message.text, 0, textBytes);
    return out;
}

// The buffer is cleared along with the reason, so Append takes no more bytes and every later Next
// returns e_fault.
FrameReader::Result FrameReader::Fail(std::string why) {
    fault_ = std::move(why);
    buffer_.clear();
    start_ = 0;
    return Result::e_fault;
}

FrameReader::Result FrameReader::Next(Message& message) {
    if (!fault_.empty()) {
        return Result::e_fault;
    }
    if (Pending() < 4) {
        return Result::e_need_more;
    }
    const char* at = buffer_.data() + start_;
    // The length first, before the bytes it announces are waited for or held.
    const std::uint32_t length = GetU32(at);
    // Both bounds are checked before the announced bytes are waited for, so a huge length faults
    // at once instead of growing the buffer.
    if (length > kMaxFrameBytes) {
        return Fail("a frame of " + std::to_string(length) + " bytes, over the bound");
    }
    if (length < kHeadBytes) {
        return Fail("a frame of " + std::to_string(length) + " bytes, too short for its head");
    }
    // Until the whole frame is held, nothing is consumed; the next call reads the same length
    // again.
    if (Pending() < 4 + std::size_t{length}) {
        return Result::e_need_more;
    }
    at += 4;
    // Offsets after the length: type 0, view 1, request 5, number 9, width 17, height 21, text
    // from 25.
    const auto type = static_cast<MessageType>(static_cast<unsigned char>(at[0]));
    if (!SentBy(type, sender_)) {
        return Fail("a frame of unknown type " + std::to_string(static_cast<unsigned char>(at[0])));
    }
    message.type = type;
    message.view = GetU32(at + 1);
    message.request = GetU32(at + 5);
    message.number = GetU64(at + 9);
    message.width = GetU32(at + 17);
    message.height = GetU32(at + 21);
    message.text.assign(at + kHeadBytes, length - kHeadBytes);
    start_ += 4 + std::size_t{length};
    // What was read is dropped now and then, not on every frame.
    if (start_ > 64 * 1024 && start_ * 2 > buffer_.size()) {
        // Erasing only past 64 KiB read, and only when that is more than half the buffer, keeps
        // the copying rare.
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return Result::e_message;
}

}  // namespace pagehost
