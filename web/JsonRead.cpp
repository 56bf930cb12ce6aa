// Reading and writing the JSON bodies of the web back end with the types checked.
#include "web/JsonRead.h"

#include <memory>
#include <string>

#include "app/Log.h"
#include "web/ReplyBounds.h"

namespace WEB_INTERFACE {

namespace {

// Both a null object and a missing key give the function-local static null, so a chain such as
// ReadText(ReadObject(root, "a"), "b") on a body without "a" reads an empty text instead of
// failing; only a non-null value that is not an object throws.
const Json::Value& Member(const Json::Value& object, const char* key) {
    static const Json::Value null;
    if (object.isNull()) {
        return null;
    }
    if (!object.isObject()) {
        throw JsonTypeError(std::string("not an object where \"") + key + "\" is read");
    }
    const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : null;
}

}  // namespace

bool ParseJson(const std::string& text, Json::Value& out) {
    // The size is checked before any parsing, so an oversized reply is logged and refused without
    // being read, and out is left as it was.
    if (text.size() > kMaxJsonReplyBytes) {
        LogError("ParseJson()", "reply of " + std::to_string(text.size()) + " bytes not read");
        return false;
    }
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    // Strict mode would refuse a repeated key; this setting allows it, so a body that has a key
    // twice still parses.
    builder.settings_["rejectDupKeys"] = false;
    builder.settings_["stackLimit"] = kJsonStackLimit;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
            return false;
        }
    } catch (const std::exception& e) {
        // jsoncpp throws when the nesting passes the stack limit.
        LogError("ParseJson()", e.what());
        return false;
    }
    // out is written only after a successful parse; on every false return it keeps its earlier
    // value.
    out = std::move(value);
    return true;
}

std::string WriteJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value) + "\n";
}

std::string ReadText(const Json::Value& object, const char* key) {
    const Json::Value& v = Member(object, key);
    if (v.isNull()) {
        return {};
    }
    // There is no conversion: a number where a text is expected throws rather than being turned
    // into digits.
    if (!v.isString()) {
        throw JsonTypeError(std::string("\"") + key + "\" is not a text");
    }
    return v.asString();
}

int ReadInt(const Json::Value& object, const char* key) {
    const Json::Value& v = Member(object, key);
    if (v.isNull()) {
        return 0;
    }
    // Only a JSON integer within int range passes: 2.0 is a real and 3000000000 is beyond isInt,
    // so both throw.
    if ((v.type() != Json::intValue && v.type() != Json::uintValue) || !v.isInt()) {
        throw JsonTypeError(std::string("\"") + key + "\" is not an integer");
    }
    return v.asInt();
}

bool ReadBool(const Json::Value& object, const char* key) {
    const Json::Value& v = Member(object, key);
    if (v.isNull()) {
        return false;
    }
    if (!v.isBool()) {
        throw JsonTypeError(std::string("\"") + key + "\" is not a boolean");
    }
    return v.asBool();
}

// A missing array comes back as null, over which a range-for runs zero times, so callers loop
// without a check.
const Json::Value& ReadArray(const Json::Value& object, const char* key) {
    const Json::Value& v = Member(object, key);
    if (!v.isNull() && !v.isArray()) {
        throw JsonTypeError(std::string("\"") + key + "\" is not an array");
    }
    return v;
}

const Json::Value& ReadObject(const Json::Value& object, const char* key) {
    const Json::Value& v = Member(object, key);
    if (!v.isNull() && !v.isObject()) {
        throw JsonTypeError(std::string("\"") + key + "\" is not an object");
    }
    return v;
}

}  // namespace WEB_INTERFACE
