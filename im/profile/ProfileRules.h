// The profile dialog's rules without its widgets: the nickname check, the age group of an age,
// the portrait a profile shows, and the portrait grid's layout.
#pragma once

#include <string>

// The own nickname may hold at most this many GBK bytes (a Chinese character counts 2).
inline constexpr std::size_t kMaxNicknameGbkBytes = 10;

enum class NicknameCheck { Ok, Empty, TooLong };
NicknameCheck CheckNickname(const std::string& nickname);
// The balloon text of a refusal; empty for Ok.
std::string NicknameRefusalText(NicknameCheck check);

// "0" up to 22, "1" up to 30, "2" up to 40, "3" above.
std::string AgeGroupFor(int age);

// The ages the own profile offers: 16 to 60.
inline constexpr int kFirstAge = 16;
inline constexpr int kLastAge = 60;

// Portraits are the skin images 3226 to 3269.
inline constexpr int kFirstPortrait = 3226;
inline constexpr int kPortraitCount = 44;
inline constexpr int kPortraitColumns = 5;
inline constexpr int kPortraitPitch = 60;

// The skin image a profile's portrait text shows: the number, or the first portrait for a
// text that is empty, not a number, 0 or less.
int PortraitImageFor(const std::string& portraitText);

struct PortraitCell {
    int x, y;
    bool operator==(const PortraitCell&) const = default;
};
// Where the k-th portrait of the grid (from 0) is drawn, relative to the grid.
PortraitCell PortraitCellOf(int k);
