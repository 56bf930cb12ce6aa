// The words that act as commands in the number box.
#include "core/dial/DialTextCommand.h"

#include <climits>

namespace {

// One table entry: the word, whether it matches as a prefix, and the command, handled and clearBox
// values copied into the result.
struct Row {
    const char* word;
    bool prefix;
    DialCommand command;
    bool handled;
    bool clearBox;
};

// The first matching row wins. Because prefix rows match longer texts, "login2" and "json1abc"
// still select their commands.
constexpr Row kRows[] = {
    {"json1", true, DialCommand::DownloadContacts, true, false},
    {"login", true, DialCommand::JsonLogin, true, true},
    {"SetRegExp=", true, DialCommand::SetRegisterExpires, true, true},
    {"dialnew", false, DialCommand::OfferTestNumber, true, true},
    {"callout", false, DialCommand::CallBackTestNumber, true, true},
    {"weather", false, DialCommand::Weather, true, true},
    {"logoff", false, DialCommand::Logoff, true, true},
    {"StartVideo", false, DialCommand::StartVideo, true, true},
    {"TestAudio", false, DialCommand::TestAudio, true, true},
    {"savecity", false, DialCommand::SaveCity, false, false},
    {"showweather", false, DialCommand::ShowWeather, false, false},
    {"show", false, DialCommand::ShowCommunity, false, false},
    {"hide", false, DialCommand::HideCommunity, false, false},
    {"notify", false, DialCommand::Notify, false, false},
};

}  // namespace

int ReadDecimalLikeScanf(std::string_view text) {
    std::size_t i = 0;
    // Skips a space and the bytes from \t through \r, the same blanks as isspace in the C locale.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The running value is clamped at INT_MAX+1 so a long digit run cannot overflow. Example:
        // "-99999999999" stops at 2147483648, is negated and returns exactly INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    // A positive value clamped at INT_MAX+1, such as "2147483648", returns INT_MAX.
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(value < INT_MIN ? INT_MIN : value);
}

DialTextCommand ParseDialTextCommand(std::string_view text) {
    for (const Row& row : kRows) {
        const std::string_view word(row.word);
        // For a text shorter than the word, substr returns the shorter text, which cannot equal
        // the word, so there is no out-of-range read.
        const bool match = row.prefix ? text.substr(0, word.size()) == word : text == word;
        if (!match) {
            continue;
        }
        DialTextCommand result{row.command, row.handled, row.clearBox, 0};
        if (row.command == DialCommand::SetRegisterExpires) {
            // Example: "SetRegExp=3600" gives 3600; "SetRegExp=" or "SetRegExp=abc" gives 0.
            result.value = ReadDecimalLikeScanf(text.substr(word.size()));
        }
        return result;
    }
    // No match returns None, not handled, with the box kept, so the caller goes on to dial the
    // text.
    return {};
}
