// The dial panel's rules for texts.
#include "core/dial/DialText.h"

#include <cstdio>

#include "Common/TextConversion.h"
#include "web/TextProtocol.h"

namespace {

// Only the four ASCII blanks count; other bytes such as a vertical tab or form feed are kept by
// the trimming in NormaliseDialedNumber.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The longest reason of the back end's that the status line shows, in characters.
constexpr std::size_t kMaxReasonChars = 20;

// A reason fit for the status line: valid UTF-8, no control characters, not too long.
bool IsShowableReason(std::string_view text) {
    // Empty or malformed UTF-8 is refused first, so the count below only ever sees well-formed
    // sequences.
    if (text.empty() || !IsValidUtf8(text)) {
        return false;
    }
    std::size_t chars = 0;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Every byte of a multi-byte UTF-8 character is 0x80 or above, so only ASCII controls and
        // DEL are caught here.
        if (u < 0x20 || u == 0x7F) {
            return false;
        }
        // Characters are counted by skipping continuation bytes (10xxxxxx). A three-byte character
        // adds 1, so the limit of 20 is in characters, not bytes.
        chars += (u & 0xC0) != 0x80 ? 1 : 0;
    }
    return chars <= kMaxReasonChars;
}

}  // namespace

std::string NormaliseDialedNumber(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    std::string number(text);
    // Only the length and the first character are checked, so letters elsewhere pass. Example: "
    // 13912345678 " trims to 11 characters starting with "1" and becomes "013912345678".
    if (number.size() == 11 && number[0] == '1') {
        number.insert(number.begin(), '0');
    }
    return number;
}

std::string OfferedNumber(std::string_view number) {
    // The size of 12 makes index 1 valid. Whatever the first character is, it is dropped:
    // "013912345678" gives "13912345678".
    if (number.size() == 12 && number[1] == '1') {
        number.remove_prefix(1);
    }
    return std::string(number);
}

// Only lowercase letters are accepted; uppercase is refused.
bool IsNumberBoxChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '*' || c == '#';
}

int DtmfDigitOf(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c == '*') {
        return 10;
    }
    if (c == '#') {
        return 11;
    }
    return -1;
}

char KeyCharOf(int key) {
    if (key >= 0 && key <= 9) {
        return static_cast<char>('0' + key);
    }
    if (key == 10) {
        return '*';
    }
    if (key == 11) {
        return '#';
    }
    return 0;
}

std::string FormatCallDuration(int seconds) {
    // A negative duration shows as 00:00:00.
    if (seconds < 0) {
        seconds = 0;
    }
    char text[64];
    // Hours are not wrapped. Example: 3725 s gives 3725/3600 = 1 h, (62 % 60) = 2 min and 5 s,
    // shown as "01:02:05". 100 hours prints as "100".
    std::snprintf(text, sizeof text, "通话中：%.2d:%.2d:%.2d", seconds / 3600, (seconds / 60) % 60,
                  seconds % 60);
    return text;
}

std::string AsctimeText(const std::tm& time) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A weekday or month out of range falls back to index 0 so the table lookup stays in bounds;
    // the other fields are printed as they are.
    const int day = time.tm_wday >= 0 && time.tm_wday < 7 ? time.tm_wday : 0;
    const int month = time.tm_mon >= 0 && time.tm_mon < 12 ? time.tm_mon : 0;
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %.2d %.2d:%.2d:%.2d %d\n", kDays[day], kMonths[month],
                  time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec, 1900 + time.tm_year);
    return text;
}

bool IsCallBackNumber(std::string_view number) {
    // Only one leading "+" is skipped; a second one fails the character test below.
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1);
    }
    // At least one digit is required, so "", "+" and "- -" are refused.
    bool digit = false;
    for (const char c : number) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != '-' && c != ' ') {
            return false;
        }
    }
    return digit;
}

std::string CallBackFailureText(bool ok, std::string_view replyBody) {
    if (ok) {
        return {};
    }
    const std::string head = "回拨失败：";
    // An empty reply body is taken as no answer from the server.
    if (replyBody.empty()) {
        return head + "服务器无响应。";
    }
    const std::vector<std::string> fields = textproto::SplitReply(replyBody);
    // The back end's reason is shown only when a second field exists and passes IsShowableReason;
    // otherwise the generic refusal text is used.
    if (fields.size() >= 2 && IsShowableReason(fields[1])) {
        return head + fields[1];
    }
    return head + "操作失败，服务器返回错误！";
}
