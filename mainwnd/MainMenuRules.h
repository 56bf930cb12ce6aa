// The main window's menu rules that depend only on state: which tray menu items are greyed, the
// presence button's pictures, the avatar's picture.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <set>
#include <string>

// Where a button's menu opens (its top-left corner): at the button's top-right corner, upwards
// where the screen ends below it, on the button's left where the screen ends on the right.
QPoint MenuPlaceBesideButton(const QPoint& buttonTopLeft, const QSize& button, const QSize& menu,
                             const QRect& screen);

// Commands of the main window's menus and buttons.
namespace menucmd {
inline constexpr int kOpenMainWindow = 32779;
inline constexpr int kRecharge = 32780;
inline constexpr int kAbout = 32782;
inline constexpr int kExport = 32784;
inline constexpr int kSendSms = 32785;
inline constexpr int kAboutHelp = 32811;
inline constexpr int kAboutOther = 32818;
inline constexpr int kQueryBalance = 32787;
inline constexpr int kAudioTest = 32801;
inline constexpr int kCheckUpdate = 32802;
inline constexpr int kOptions = 32804;
inline constexpr int kImportOutlook = 32806;
inline constexpr int kCustomerService = 32807;
inline constexpr int kDialRules = 32808;
inline constexpr int kRates = 32812;
inline constexpr int kImportOutlookExpress = 32813;
inline constexpr int kImportLocal = 32815;
inline constexpr int kImportQQMail = 32817;
inline constexpr int kPresenceOnline = 32821;
inline constexpr int kPresenceAway = 32822;
inline constexpr int kPresenceBusy = 32824;
inline constexpr int kPresenceOffline = 32825;
inline constexpr int kMyProfile = 32831;
inline constexpr int kPeopleYouMayKnow = 32833;
inline constexpr int kExit = 32778;
inline constexpr int kNoAction = 32775;
}  // namespace menucmd

inline constexpr int kTrayMenuId = 137;
inline constexpr int kHelpMenuId = 225;
inline constexpr int kPresenceMenuId = 246;

// The tray menu's items that are greyed: the session's items (account, phone book, suggestions)
// while no session is live (before the first registration, and while the login dialog stands in
// after a fall back), the suggestions also while the IM panel is offline or has no candidate.
std::set<int> GreyedTrayItems(bool sessionLive, bool imOnline, bool hasCandidates);

// The presence button's look for a presence menu item.
struct PresenceLook {
    int normal, hover, pressed;
    const char* tip;
    int presence;  // what the IM session publishes: 0 available, 2 away, 3 busy, 5 unavailable
};
// Nothing for a command that is not a presence item.
const PresenceLook* PresenceLookFor(int command);

// The customer-service number the help menu dials.
inline constexpr const char* kCustomerServiceNumber = "10086";
