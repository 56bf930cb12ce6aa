// The dial panel's rules for texts: the dialed number's normal form, the number the offer strip
// shows, the characters the number box takes, the call duration and the call time texts.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

// Blanks trimmed at both ends; an 11-digit-long text beginning with "1" (a mobile number) gets a
// leading "0", as the service expects for mobile numbers. Empty for a text of blanks only.
std::string NormaliseDialedNumber(std::string_view text);

// The number the add-number offer keeps and shows: a 12-character number whose second character
// is "1" loses its first character (the "0" that dialing put in front of a mobile number).
std::string OfferedNumber(std::string_view number);

// The characters that typing may put into the number box: "0"-"9", "a"-"z", "*", "#".
bool IsNumberBoxChar(char c);
// The DTMF digit of a key character ("0"-"9" 0-9, "*" 10, "#" 11), or -1.
int DtmfDigitOf(char c);
// The key character of a keypad key 0-11, or 0 for any other value.
char KeyCharOf(int key);

// "通话中：HH:MM:SS" for a duration in seconds (hours, minutes within the hour, seconds).
std::string FormatCallDuration(int seconds);

// The C library's asctime form with a two-digit day and its line feed:
// "Wed Jan 02 02:03:55 1980\n".
std::string AsctimeText(const std::tm& time);

// A call-back asks the operator to ring a telephone: only a text of digits can be one (a leading
// "+" and the dashes and blanks of a written number such as "010-1234 5678" go with it). Letters,
// "*" and "#" may be typed into the number box, but a call-back to them can never connect.
bool IsCallBackNumber(std::string_view number);
// What the status line says when a call-back is refused for its number.
inline constexpr const char* kCallBackNumberRefused = "回拨号码只能由数字组成，请检查号码";

// What the status line says when the answer to a call-back request came back (empty for a
// success): "回拨失败：" and the reason, the back end's own (field 1 of its failure reply) when it
// gave a short plain text, else "服务器无响应。" for no answer and "操作失败，服务器返回错误！" for a
// refusal without one.
std::string CallBackFailureText(bool ok, std::string_view replyBody);
