// Text conversion between the in-memory form (UTF-8), wide strings and the GBK byte form.
//
// In memory all text is UTF-8, which is this platform's "ANSI" code page: the ANSI<->UTF-8
// conversions are the identity. GBK exists only at byte boundaries (stored files, hex-encoded
// wire fields, byte-counted limits) and is converted with GB18030 so that nothing is lost.
// Wide strings are std::wstring (UTF-32 here); limits counted in UTF-16 units use Utf16Length.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// UTF-8 to wide; invalid sequences are replaced by U+FFFD. Stops at the first zero character.
std::wstring AnsiToWide(std::string_view text);
// Wide to UTF-8; values that are not Unicode scalar values become U+FFFD. Stops at the first zero.
std::string WideToAnsi(std::wstring_view text);

// Appends one code point as UTF-8; values that are not Unicode scalar values become U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

// In-memory text to UTF-8 and back: the identity, cut at the first zero byte.
// `length` bytes of `bytes` are taken (the callers pass the length of their buffer).
void AnsiToUtf8(std::string& out, const char* bytes, std::size_t length);
void Utf8ToAnsi(const char* bytes, std::string& out, std::size_t length);

// The GBK byte form (encoded as GB18030, of which GBK is a subset) of UTF-8 text, and back.
// std::nullopt when the input is not valid in its encoding.
std::optional<std::string> Utf8ToGbk(std::string_view utf8);
std::optional<std::string> GbkToUtf8(std::string_view gbk);
// Lenient forms for display and files written by others: invalid input is never lost silently;
// GbkToUtf8Lenient keeps valid UTF-8 as it is and reads anything else as GB18030, replacing what
// cannot be read by U+FFFD.
std::string Utf8ToGbkLenient(std::string_view utf8);
std::string GbkToUtf8Lenient(std::string_view bytes);

// Length of UTF-8 text in GBK bytes (ASCII 1, a GBK character 2, others as GB18030 counts them).
std::size_t GbkByteLength(std::string_view utf8);
// Length of UTF-8 text in UTF-16 code units (a character beyond the BMP counts 2).
std::size_t Utf16Length(std::string_view utf8);
// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
// The longest prefix of UTF-8 text whose GBK length is at most maxBytes, never cutting a character.
std::string TruncateToGbkBytes(std::string_view utf8, std::size_t maxBytes);

namespace COMM {
// Checked conversions: throw COMM::contract_check when the input is not valid UTF-8 / Unicode.
std::wstring NarrowStringToWideString(const std::string& text);
std::string WideStringToNarrowString(const std::wstring& text);
}  // namespace COMM
