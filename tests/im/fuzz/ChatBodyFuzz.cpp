// Any received chat body must read as JSON or as plain text, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "im/session/IMMessageBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const ChatBodyContent content = DecodeChatBody(body);
    for (const PicItem& face : content.faces) {
        (void)FaceFilePath("/faces", face.name);
    }
    if (content.fromJson) {
        // What we read we can write and read again to the same text (when the escapes of the
        // writer keep it within the bound).
        std::string text;
        std::vector<PicItem> faces;
        const std::string rebuilt = BuildMessageBody(content.text, content.faces);
        if (rebuilt.size() <= kMaxChatBodyBytes &&
            (!ParseMessageBody(rebuilt, text, faces) || text != content.text)) {
            __builtin_trap();
        }
    }
    for (const PicItem& face : content.faces) {
        // The window adds a position to the body's start: it must stay far from overflowing.
        if (face.pos < 0 || static_cast<std::size_t>(face.pos) > kMaxChatBodyBytes) {
            __builtin_trap();
        }
    }
    return 0;
}
