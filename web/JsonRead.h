// Reading and writing the JSON bodies of the web back end with the types checked.
//
// A missing member (or null) reads as an empty text, 0, false or an empty array; a member of the
// wrong JSON type throws JsonTypeError, which the reply parsers turn into a failed reply.
#pragma once

#include <json/json.h>

#include <stdexcept>
#include <string>

namespace WEB_INTERFACE {

class JsonTypeError : public std::runtime_error {
public:
    explicit JsonTypeError(const std::string& what) : std::runtime_error(what) {}
};

// Strict parse of one JSON object or array (no comments, nothing after it).
bool ParseJson(const std::string& text, Json::Value& out);
// Compact UTF-8 text, keys sorted, one line feed at the end.
std::string WriteJson(const Json::Value& value);

// Members of an object; `object` must be an object or null (else JsonTypeError).
std::string ReadText(const Json::Value& object, const char* key);
int ReadInt(const Json::Value& object, const char* key);
bool ReadBool(const Json::Value& object, const char* key);
// An array member (a null value when missing), or an object member (null when missing).
const Json::Value& ReadArray(const Json::Value& object, const char* key);
const Json::Value& ReadObject(const Json::Value& object, const char* key);

}  // namespace WEB_INTERFACE
