// Building and reading the chat message body with jsoncpp.
#include "im/session/IMMessageBody.h"

#include <json/json.h>

#include <algorithm>
#include <memory>
#include <sstream>

namespace {

// Writes the "picGroups" array into `value`; leaves it null for no faces. Returns the count.
int WritePicGroups(const std::vector<PicItem>& faces, Json::Value& value) {
    // With no faces, `value` is left as the caller gave it (null in BuildJson), which is written
    // as "picGroups":null.
    if (faces.empty()) {
        return 0;
    }
    value = Json::Value(Json::arrayValue);
    for (const PicItem& face : faces) {
        Json::Value item(Json::objectValue);
        // A position of 0 or below is left out of the item.
        if (face.pos > 0) {
            item["pos"] = face.pos;
        }
        item["name"] = face.name;
        item["type"] = face.type;
        value.append(item);
    }
    return static_cast<int>(faces.size());
}

// Reading through a const Json::Value adds no member; a missing key or a non-integer value gives
// 0.
int IntMember(const Json::Value& object, const char* key) {
    const Json::Value& v = object[key];
    return v.isInt() ? v.asInt() : 0;
}

std::string StringMember(const Json::Value& object, const char* key) {
    const Json::Value& v = object[key];
    return v.isString() ? v.asString() : std::string();
}

}  // namespace

void IMMessageBody::BuildJson() {
    version = kMessageBodyVersion;
    Json::Value root(Json::objectValue);
    root["msgTxt"] = text;
    root["version"] = version;
    Json::Value groups;  // null
    WritePicGroups(faces, groups);
    root["picGroups"] = groups;

    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    builder["emitUTF8"] = true;
    json = Json::writeString(builder, root) + "\n";
}

std::string BuildMessageBody(const std::string& text, const std::vector<PicItem>& faces) {
    IMMessageBody body;
    body.text = text;
    body.faces = faces;
    body.BuildJson();
    return body.json;
}

bool ParseMessageBody(std::string_view json, std::string& text, std::vector<PicItem>& faces) {
    // Checked before the parser is built, so an oversized body costs no parsing at all.
    if (json.size() > kMaxChatBodyBytes) {
        return false;
    }
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    // On top of strict mode, failIfExtra rejects anything after the closing brace, duplicate keys
    // are accepted, and stackLimit caps the nesting.
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = false;
    builder["stackLimit"] = kChatBodyStackLimit;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try {
        if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors) || !root.isObject()) {
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    // The outputs are first written here, after a successful parse; faces are appended to whatever
    // `faces` already holds.
    text = StringMember(root, "msgTxt");
    const Json::Value& groups = root["picGroups"];
    if (groups.isArray()) {
        // Bounded so that the window's "start of the body + pos" cannot overflow.
        const int lastPos = static_cast<int>(std::min<std::size_t>(text.size(), kMaxChatBodyBytes));
        std::size_t taken = 0;
        for (const Json::Value& element : groups) {
            // Only faces that were kept count toward the limit; skipped non-objects do not.
            if (taken == kMaxFacesPerMessage) {
                break;
            }
            if (!element.isObject()) {
                continue;
            }
            PicItem item;
            item.pos = std::clamp(IntMember(element, "pos"), 0, lastPos);
            item.name = StringMember(element, "name");
            item.type = IntMember(element, "type");
            faces.push_back(std::move(item));
            ++taken;
        }
    }
    return true;
}

ChatBodyContent DecodeChatBody(std::string_view body) {
    ChatBodyContent content;
    if (body.size() > kMaxChatBodyBytes) {
        std::size_t end = kMaxChatBodyBytes;
        // Steps back over UTF-8 continuation bytes (10xxxxxx), so the cut falls just before the
        // start of a character. For example, if a 3-byte character starts at byte 65535,
        // body[65536] is a continuation byte, end becomes 65535 and the text stops before that
        // character.
        while (end > 0 && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80) {
            --end;  // not inside a UTF-8 sequence
        }
        content.text.assign(body.substr(0, end));
        content.cut = true;
        return content;
    }
    content.fromJson = ParseMessageBody(body, content.text, content.faces);
    if (!content.fromJson) {
        // Text that is not our JSON is shown exactly as received, and it never carries faces.
        content.text.assign(body);
        content.faces.clear();
    }
    return content;
}

bool IsValidFaceName(std::string_view name) {
    // Only digits are allowed, so no name can hold a dot or a slash.
    if (name.empty() || name.size() > 4) {
        return false;
    }
    for (char c : name) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::optional<std::string> FaceFilePath(const std::string& facesFolder, std::string_view name) {
    if (!IsValidFaceName(name) || facesFolder.empty()) {
        return std::nullopt;
    }
    std::string path = facesFolder;
    // Reading back() is valid here because an empty folder has already returned; for example,
    // "faces" and "12" give "faces/12.gif".
    if (path.back() != '/') {
        path += '/';
    }
    path.append(name);
    path += ".gif";
    return path;
}
