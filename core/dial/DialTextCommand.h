// The words that act as commands when Enter is pressed in the number box. They are compared
// exactly (case-sensitive) in table order; prefix words compare only their own length.
//
//   word          match      handled  number box   action
//   "json1"       prefix 5   yes      kept         queue the phone-book download
//   "login"       prefix 5   yes      emptied      queue the asynchronous JSON login
//   "SetRegExp="  prefix 10  yes      emptied      the rest as "%d" (0 when none): next REGISTER's expiry
//   "dialnew"     whole      yes      emptied      offer a built-in test number
//   "callout"     whole      yes      emptied      call-back request for a built-in test number
//   "weather"     whole      yes      emptied      province list and the city list of "广东"
//   "logoff"      whole      yes      emptied      nothing else
//   "StartVideo"  whole      yes      emptied      local video preview
//   "TestAudio"   whole      yes      emptied      play the ringback tone, looping
//   "savecity"    whole      no       kept         the settings' city = "上海"
//   "showweather" whole      no       kept         the weather dialog, modal
//   "show"/"hide" whole      no       kept         show / hide the community page
//   "notify"      whole      no       kept         nothing
// Texts that are not handled are dialed afterwards, so a word that stays in the box is dialed by
// Enter exactly as by the dial button (which never looks at the words): one rule for both. A
// call-back refuses such a word as it refuses any text that is not a telephone number.
#pragma once

#include <string_view>

enum class DialCommand {
    None,
    DownloadContacts,
    JsonLogin,
    SetRegisterExpires,
    OfferTestNumber,
    CallBackTestNumber,
    Weather,
    Logoff,
    StartVideo,
    TestAudio,
    SaveCity,
    ShowWeather,
    ShowCommunity,
    HideCommunity,
    Notify,
};

struct DialTextCommand {
    DialCommand command = DialCommand::None;
    bool handled = false;   // true: no call is placed
    bool clearBox = false;  // the number box is emptied
    int value = 0;          // SetRegisterExpires: the seconds
};

// The built-in test numbers of "dialnew" and "callout".
inline constexpr const char* kOfferTestNumber = "13912345678";
inline constexpr const char* kCallBackTestNumber = "13912345678";

DialTextCommand ParseDialTextCommand(std::string_view text);

// The C library's "%d" reading of a text: leading blanks, a sign, then digits; 0 when there are
// none. Values beyond the int range are clamped to it.
int ReadDecimalLikeScanf(std::string_view text);
