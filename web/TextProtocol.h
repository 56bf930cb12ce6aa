// The text protocol of the web back end: the encodings of query values and the reading of
// text replies. A reply is fields separated by "~^~^"; it is split at every '~' and '^' with
// empty fields dropped, and it succeeded when it begins with "=-=-=-=-=-0" (any case).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace textproto {

inline constexpr std::string_view kSuccessPrefix = "=-=-=-=-=-0";
inline constexpr std::string_view kPath = "/gprs/mc.asp";
inline constexpr std::string_view kClientCode = "00001002";
inline constexpr std::string_view kVersionCode = "721102000";

// One byte as the back end expects it: lower-case hex without padding, with a "0" in front of
// bytes 0x0F..0x7F (so printable ASCII takes three characters, "a" -> "061").
std::string ByteToHex(unsigned char byte);
// ByteToHex of every byte of the text's GBK form.
std::string HexEncode(std::string_view utf8);
// The "c2" form of a message, per UTF-16 unit: letters and digits kept, units of 256 and more as
// "%u" + hex without padding, any other as "%" + two hex digits.
std::string EscapeText(std::string_view utf8);
// Percent-encodes every byte but ASCII letters, digits and the characters in `keep`, so that a
// value typed by the user or sent by a server can never add query keys or path segments.
std::string EscapeValue(std::string_view utf8, std::string_view keep = {});

bool IsSuccessReply(std::string_view reply);
std::vector<std::string> SplitReply(std::string_view reply);
// A decimal integer (optional '-') that fits an int; nothing else.
std::optional<int> ParseInt(std::string_view text);
// host or host:port made of letters, digits, '.', '-' (and a port of 1..65535).
bool IsPlainHostPort(std::string_view text);

// What a successful text login reply gives (fields 6, 9, 11 and, by phone, 15).
struct LoginReply {
    std::string serviceHost;  // empty when field 6 named none (or an unusable one)
    std::string primaryServer;
    std::string alternateServer;
    int level = 0;
    std::string offer;
    std::string accountName;
};
// nullopt when the reply is not a success or field 9 is missing or not an integer.
std::optional<LoginReply> ParseLoginReply(std::string_view reply, bool byPhone);

struct VersionReply {
    std::string downloadBase;  // field 4
    std::string catalogUrl;    // field 4 + "/" + field 5
};
// nullopt for fewer than six fields, a base that is not an http(s) URL, or a catalog name that
// is not a plain file name.
std::optional<VersionReply> ParseVersionReply(std::string_view reply);

// The error text of a failed SMS reply: the text between the first "=-=-=-=-=-" and the
// "^~~^" after it, else "未知错误!".
std::string SmsErrorText(std::string_view reply);

}  // namespace textproto
