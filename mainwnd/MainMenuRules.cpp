// Menu rules of the main window.
#include "mainwnd/MainMenuRules.h"

#include <charconv>

// Example: sessionLive=true, imOnline=true, hasCandidates=false gives just {kPeopleYouMayKnow}.
// With sessionLive=false the result holds nine items: the eight session items plus the suggestions
// item.
std::set<int> GreyedTrayItems(bool sessionLive, bool imOnline, bool hasCandidates) {
    std::set<int> greyed;
    if (!sessionLive) {
        greyed = {menucmd::kQueryBalance,  menucmd::kRecharge,
                  menucmd::kSendSms,       menucmd::kExport,
                  menucmd::kImportQQMail,  menucmd::kImportLocal,
                  menucmd::kImportOutlook, menucmd::kImportOutlookExpress};
    }
    if (!sessionLive || !imOnline || !hasCandidates) {
        greyed.insert(menucmd::kPeopleYouMayKnow);
    }
    return greyed;
}

const PresenceLook* PresenceLookFor(int command) {
    // The looks are function-local statics, so the returned pointers stay valid for the rest of
    // the run.
    static const PresenceLook online{3161, 3165, 3165, "在线", 0};
    static const PresenceLook away{3162, 3166, 3166, "离开", 2};
    static const PresenceLook busy{3164, 3168, 3168, "请勿打扰", 3};
    static const PresenceLook offline{3163, 3167, 3167, "离线", 5};
    switch (command) {
        case menucmd::kPresenceOnline:
            return &online;
        case menucmd::kPresenceAway:
            return &away;
        case menucmd::kPresenceBusy:
            return &busy;
        case menucmd::kPresenceOffline:
            return &offline;
        default:
            return nullptr;
    }
}
