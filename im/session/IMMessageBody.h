// The JSON body of a chat message: the text, the client version and the faces in it.
//
//   {"msgTxt":"hi ☺","picGroups":[{"name":"7","pos":3,"type":0}],"version":"2.0.112.1810"}\n
//
// Compact, keys in byte order, UTF-8 copied raw (not \u-escaped), a line feed at the end;
// "picGroups" is null when there is no face and "pos" is left out when it is 0 or unset.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "im/session/PicItem.h"

inline constexpr const char* kMessageBodyVersion = "2.0.112.1810";

// Bounds on a received body, checked before jsoncpp reads it. Our own bodies hold at most 300
// bytes of text with one face per character, a few kilobytes of JSON; a longer body is shown as
// its first kMaxChatBodyBytes of plain text.
inline constexpr std::size_t kMaxChatBodyBytes = 64u << 10;
inline constexpr std::size_t kMaxFacesPerMessage = 300;
inline constexpr unsigned kChatBodyStackLimit = 8;  // the body nests three levels

class IMMessageBody {
public:
    std::string text;            // message text with one placeholder character per face
    std::vector<PicItem> faces;  // in the order the input box lists them
    std::string json;            // the built body
    std::string version;         // set when the body is built

    void BuildJson();
};

std::string BuildMessageBody(const std::string& text, const std::vector<PicItem>& faces);

// Parses a received body. False when it is not a JSON object (not JSON at all, or another JSON
// value such as a bare number a standard client sent as text); the outputs are then unchanged.
// Members of the wrong type read as missing (0 or empty); a face that is not an object is
// skipped, faces past kMaxFacesPerMessage are dropped, and a position is kept within 0 and the
// text's length in bytes (past the end of the text it still means "at the end"). A body longer
// than kMaxChatBodyBytes or nested deeper than kChatBodyStackLimit is not read. Never throws.
bool ParseMessageBody(std::string_view json, std::string& text, std::vector<PicItem>& faces);

// What a chat window shows for a received body: the parsed text and faces, or the body itself
// as plain text (what a standard XMPP client sends) when it is not our JSON. A body longer than
// kMaxChatBodyBytes gives its first kMaxChatBodyBytes (cut at a character boundary) as plain text
// and `cut` set.
struct ChatBodyContent {
    std::string text;
    std::vector<PicItem> faces;
    bool fromJson = false;
    bool cut = false;
};
ChatBodyContent DecodeChatBody(std::string_view body);

// True for a face name a message may carry: 1 to 4 decimal digits.
bool IsValidFaceName(std::string_view name);
// "<facesFolder>/<name>.gif" for a valid face name, nothing otherwise, so that a received name
// can never point outside the faces folder.
std::optional<std::string> FaceFilePath(const std::string& facesFolder, std::string_view name);
