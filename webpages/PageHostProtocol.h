// The messages between the program and its page host (the process that runs the web engine), as
// frames on the socket pair handed to the host at start:
//
//   u32 length (big-endian, of what follows) | u8 type | u32 view | u32 request | u64 number
//   | u32 width | u32 height | text (the rest)
//
// Every frame has the same fixed head, so a reader checks one length against two bounds before it
// looks at anything else. Each side takes only the types the other side may send: the host is a
// browser fed by web sites and is treated as untrusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pagehost {

// Head of a frame after its length: type, view, request, number, width, height.
inline constexpr std::size_t kHeadBytes = 1 + 4 + 4 + 8 + 4 + 4;
// The largest frame after its length: a page's body read back is the largest thing sent.
inline constexpr std::size_t kMaxFrameBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxTextBytes = kMaxFrameBytes - kHeadBytes;

enum class MessageType : std::uint8_t {
    // The program's: a view shows (number: its flags, width x height), goes (view), loads text,
    // reads its body (request), runs a script in the page (request, text; tests drive pages so).
    e_open = 1,
    e_close = 2,
    e_navigate = 3,
    e_read_body = 4,
    e_run_script = 5,
    // The host's: a view's window is ready (number: its X window), a load ended (number: 1 when it
    // went well), the answer to a request (text), a link for the desktop's browser (text).
    e_opened = 64,
    e_load_finished = 65,
    e_answer = 66,
    e_open_outside = 67,
};

// The flags of e_open.
inline constexpr std::uint64_t kConfineToFirstHost = 1;
inline constexpr std::uint64_t kScrollBars = 2;
inline constexpr std::uint64_t kOpenOutside = 4;

struct Message {
    Message() = default;
    Message(MessageType type_, std::uint32_t view_, std::uint32_t request_ = 0, std::uint64_t number_ = 0)
        : type(type_), view(view_), request(request_), number(number_) {}

    MessageType type = MessageType::e_close;
    std::uint32_t view = 0;
    std::uint32_t request = 0;
    std::uint64_t number = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string text;
};

// Who sent the frames a reader takes.
enum class Sender { e_program, e_host };

bool SentBy(MessageType type, Sender sender);

// The frame of a message; text beyond kMaxTextBytes is cut there (the caller keeps under it).
std::string EncodeFrame(const Message& message);

// Frames out of a byte stream, one at a time. A fault (a frame over the bound, one too short for its
// head, a type the sender may not send) stops the reader for good: the stream cannot be trusted
// after it.
class FrameReader {
public:
    enum class Result { e_message, e_need_more, e_fault };

    explicit FrameReader(Sender sender) : sender_(sender) {}

    void Append(const char* data, std::size_t size) {
        if (fault_.empty()) {
            buffer_.append(data, size);
        }
    }
    Result Next(Message& message);
    // Why the reader stopped; empty while it reads.
    const std::string& Fault() const { return fault_; }
    // Bytes held that do not make a whole frame yet.
    std::size_t Pending() const { return buffer_.size() - start_; }

private:
    Result Fail(std::string why);

    Sender sender_;
    std::string buffer_;
    std::size_t start_ = 0;
    std::string fault_;
};

}  // namespace pagehost
