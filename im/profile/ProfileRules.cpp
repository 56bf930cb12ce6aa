/*
 * Holds the dialog-free rules the profile dialogs share: nickname checks and their refusal texts,
 * age brackets, parsing of stored portrait text, and a portrait's grid cell.
 */
#include "im/profile/ProfileRules.h"

#include <charconv>

#include "Common/TextConversion.h"

NicknameCheck CheckNickname(const std::string& nickname) {
    if (nickname.empty()) {
        return NicknameCheck::Empty;
    }
    // The length is measured in GBK bytes, not in the UTF-8 bytes of the string.
    if (GbkByteLength(nickname) > kMaxNicknameGbkBytes) {
        return NicknameCheck::TooLong;
    }
    return NicknameCheck::Ok;
}

std::string NicknameRefusalText(NicknameCheck check) {
    switch (check) {
        case NicknameCheck::Empty:
            return "昵称不能为空！";
        case NicknameCheck::TooLong:
            return "昵称太长！";
        default:
            return {};
    }
}

// 22 and under give "0", 23 to 30 give "1", 31 to 40 give "2", and 41 or over give "3".
std::string AgeGroupFor(int age) {
    if (age <= 22) {
        return "0";
    }
    if (age <= 30) {
        return "1";
    }
    if (age <= 40) {
        return "2";
    }
    return "3";
}

int PortraitImageFor(const std::string& portraitText) {
    int number = 0;
    const char* first = portraitText.data();
    const char* last = first + portraitText.size();
    const auto [ptr, ec] = std::from_chars(first, last, number);
    // The whole text must be digits. "", "12a", " 12", an out-of-range value, "0" and "-3" all
    // fall back to kFirstPortrait.
    if (ec != std::errc() || ptr != last || number <= 0) {
        return kFirstPortrait;
    }
    return number;
}

PortraitCell PortraitCellOf(int k) {
    // Cells fill row by row: with five columns, k = 7 gives column 2 and row 1.
    return {(k % kPortraitColumns) * kPortraitPitch, (k / kPortraitColumns) * kPortraitPitch};
}
