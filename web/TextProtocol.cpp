// The text protocol's encodings and reply readers.
#include "web/TextProtocol.h"

#include <cctype>
#include <climits>
#include <cstdio>

#include "Common/TextConversion.h"

namespace textproto {

namespace {

// Lower-case hex without padding; sixteen bytes hold the digits of any unsigned value.
std::string Hex(unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", value);
    return buffer;
}

bool IsAsciiAlnum(unsigned char c) {
    return std::isalnum(c) != 0 && c < 0x80;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '/' || c == '\\' || c == '?' || c == '#' || c == '%') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string ByteToHex(unsigned char byte) {
    // The test is on the byte as a signed char, so 0x0F..0x7F get the leading "0" ('a', 0x61,
    // gives "061"), while 0x00..0x0E (0x0A gives "a") and 0x80..0xFF (0xB0 gives "b0") do not.
    const auto asSigned = static_cast<signed char>(byte);
    std::string text = asSigned >= 15 ? "0" : "";
    return text + Hex(byte);
}

std::string HexEncode(std::string_view utf8) {
    std::string out;
    for (char c : Utf8ToGbkLenient(utf8)) {
        out += ByteToHex(static_cast<unsigned char>(c));
    }
    return out;
}

std::string EscapeText(std::string_view utf8) {
    std::u16string units;
    // Code points above 0xFFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, so 0xD800
    // + 0x3D gives 0xD83D and 0xDC00 + 0x200 gives 0xDE00, written later as "%ud83d%ude00".
    for (wchar_t cp : AnsiToWide(utf8)) {
        const auto v = static_cast<char32_t>(cp);
        if (v >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(v);
        }
    }
    std::string out;
    for (char16_t u : units) {
        if (u < 0x80 && IsAsciiAlnum(static_cast<unsigned char>(u))) {
            out += static_cast<char>(u);
        } else if (u >= 256) {
            out += "%u" + Hex(u);
        } else {
            out += (u < 16 ? "%0" : "%") + Hex(u);
        }
    }
    return out;
}

std::string EscapeValue(std::string_view utf8, std::string_view keep) {
    std::string out;
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above are always encoded, even when listed in keep, so "é" as UTF-8
        // becomes "%C3%A9"; the four-byte buffer fits "%XX" and its terminator.
        if (IsAsciiAlnum(u) || (u < 0x80 && keep.find(c) != std::string_view::npos)) {
            out += c;
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", u);
            out += buffer;
        }
    }
    return out;
}

bool IsSuccessReply(std::string_view reply) {
    return StartsWithNoCase(reply, kSuccessPrefix);
}

std::vector<std::string> SplitReply(std::string_view reply) {
    std::vector<std::string> fields;
    std::string field;
    // Each '~' or '^' ends a field and empty fields are dropped, so "=-=-=-=-=-0~^~^OK~^~^~^~^x"
    // gives three fields; in a success reply field 0 is the status marker, and a missing field
    // shifts every index after it.
    for (char c : reply) {
        if (c == '~' || c == '^') {
            if (!field.empty()) {
                fields.push_back(std::move(field));
                field.clear();
            }
        } else {
            field += c;
        }
    }
    if (!field.empty()) {
        fields.push_back(std::move(field));
    }
    return fields;
}

std::optional<int> ParseInt(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    long long value = 0;
    // The running value may reach INT_MAX + 1 so that "-2147483648" still fits; stopping there
    // also keeps the long long from overflowing on long digit strings. A '+' sign, "" and a lone
    // "-" are refused.
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value > INT_MAX || value < INT_MIN) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

bool IsPlainHostPort(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::string_view host = text.substr(0, colon);
    if (host.empty() || host.size() > 253) {
        return false;
    }
    for (char c : host) {
        if (!IsAsciiAlnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') {
            return false;
        }
    }
    if (colon == std::string_view::npos) {
        return true;
    }
    const std::optional<int> port = ParseInt(text.substr(colon + 1));
    // When nothing follows the colon, ParseInt fails first, so text[colon + 1] is never read past
    // the end; ":80" fails earlier on its empty host.
    return port && *port >= 1 && *port <= 65535 && text[colon + 1] != '-';
}

std::optional<LoginReply> ParseLoginReply(std::string_view reply, bool byPhone) {
    if (!IsSuccessReply(reply)) {
        return std::nullopt;
    }
    const std::vector<std::string> fields = SplitReply(reply);
    if (fields.size() <= 9) {
        return std::nullopt;
    }
    const std::optional<int> level = ParseInt(fields[9]);
    if (!level) {
        return std::nullopt;
    }
    LoginReply out;
    out.level = *level;
    std::vector<std::string> servers;
    std::string item;
    // The appended comma closes the last item, and empty items from ",," are skipped, so
    // "h1:80,,s2" gives h1:80 and s2 as servers 0 and 1.
    for (char c : fields[6] + ",") {
        if (c == ',') {
            if (!item.empty()) {
                servers.push_back(item);
            }
            item.clear();
        } else {
            item += c;
        }
    }
    // The service host goes into the URL of later recharges: only a plain host[:port] will do.
    if (!servers.empty() && IsPlainHostPort(servers[0])) {
        out.serviceHost = servers[0];
    }
    // Only the service host is checked; the two server entries are kept as sent.
    if (servers.size() > 1) {
        out.primaryServer = servers[1];
    }
    if (servers.size() > 2) {
        out.alternateServer = servers[2];
    }
    if (fields.size() > 11) {
        out.offer = fields[11];
    }
    if (byPhone && fields.size() > 15) {
        out.accountName = fields[15];
    }
    return out;
}

std::optional<VersionReply> ParseVersionReply(std::string_view reply) {
    if (!IsSuccessReply(reply)) {
        return std::nullopt;
    }
    const std::vector<std::string> fields = SplitReply(reply);
    if (fields.size() < 6) {
        return std::nullopt;
    }
    std::string base = fields[4];
    if (!StartsWithNoCase(base, "http://") && !StartsWithNoCase(base, "https://")) {
        return std::nullopt;
    }
    if (!IsPlainFileName(fields[5])) {
        return std::nullopt;
    }
    // Only the base's scheme is checked; the catalog URL is the base, a slash and the file name,
    // so a base ending in "/" gives a double slash.
    return VersionReply{base, base + "/" + fields[5]};
}

std::string SmsErrorText(std::string_view reply) {
    constexpr std::string_view kStart = "=-=-=-=-=-";
    constexpr std::string_view kEnd = "^~~^";
    const std::size_t start = reply.find(kStart);
    if (start != std::string_view::npos) {
        const std::size_t from = start + kStart.size();
        // The end marker is searched for only after the start marker; when either marker is
        // missing, the fixed text is returned.
        const std::size_t end = reply.find(kEnd, from);
        if (end != std::string_view::npos) {
            return std::string(reply.substr(from, end - from));
        }
    }
    return "未知错误!";
}

}  // namespace textproto
