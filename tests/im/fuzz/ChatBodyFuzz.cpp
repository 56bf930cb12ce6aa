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
        // What we read we can write and read again to the same text.
        std::string text;
        std::vector<PicItem> faces;
        if (!ParseMessageBody(BuildMessageBody(content.text, content.faces), text, faces) ||
            text != content.text) {
            __builtin_trap();
        }
    }
    return 0;
}
