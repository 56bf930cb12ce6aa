// What the friend dialogs accept, apart from their windows: each check gives the message the
// dialog shows (empty when the input passes). Lengths count UTF-16 units, so a Chinese
// character counts one.
#pragma once

#include <cstddef>
#include <string>

std::size_t Utf16Length(const std::string& utf8);

// The add-friend dialog: an IM number of exactly 8 characters (only the length: "abcdefgh"
// passes; the panel then refuses the own number and friends), without the characters that would
// address another server, a resource or no one; a request text of at most 20 characters.
std::string CheckAddContact(const std::string& imNumber, const std::string& requestText);
// A new group: not the stranger group, not empty.
std::string CheckNewGroupName(const std::string& name);

// The remark-name dialog: an unchanged or empty text cancels, more than 10 characters is refused.
enum class RemarkCheck { Accept, Cancel, Refuse };
RemarkCheck CheckRemarkName(const std::string& preset, const std::string& text, std::string* message);

// A friend request with no attached text shows this instead.
inline constexpr const char* kNoRequestText = "无附带信息";
