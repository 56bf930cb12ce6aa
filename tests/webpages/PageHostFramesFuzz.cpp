// Fuzz target: frames as one side reads them from the other (the page host is a browser fed by web
// sites). The first byte picks the side and how many bytes each read brings; the rest is the
// stream. Every message handed out must be one the sender may send and must encode back to exactly
// the bytes it was read from; after a fault nothing more comes out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "webpages/PageHostProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using pagehost::FrameReader;
    if (size == 0) {
        return 0;
    }
    const auto sender = (data[0] & 1) != 0 ? pagehost::Sender::e_host : pagehost::Sender::e_program;
    const std::size_t perRead = 1 + (data[0] >> 1);
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    FrameReader reader(sender);
    std::size_t appended = 0;
    std::size_t consumed = 0;
    while (appended < stream.size()) {
        const std::size_t n = std::min(perRead, stream.size() - appended);
        reader.Append(stream.data() + appended, n);
        appended += n;
        pagehost::Message message;
        FrameReader::Result result;
        while ((result = reader.Next(message)) == FrameReader::Result::e_message) {
            const std::string frame = pagehost::EncodeFrame(message);
            if (!pagehost::SentBy(message.type, sender) ||
                stream.compare(consumed, frame.size(), frame) != 0) {
                __builtin_trap();
            }
            consumed += frame.size();
        }
        if (result == FrameReader::Result::e_fault) {
            pagehost::Message after;
            if (reader.Next(after) != FrameReader::Result::e_fault) {
                __builtin_trap();
            }
            return 0;
        }
        if (consumed + reader.Pending() != appended) {
            __builtin_trap();
        }
    }
    return 0;
}
