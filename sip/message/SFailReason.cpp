// X-ISMARTREL failure reasons.
#include "sip/message/SFailReason.h"

int SFailReason::Decode() {
    char scratch[4096];
    const std::string_view v = Value(scratch, sizeof scratch);
    const std::size_t semi1 = v.find(';');
    if (semi1 == std::string_view::npos) {
        return -1;
    }
    // For "a;x=b;y=c" the separators are at 1, 3, 5 and 7, giving the parts "a", "b" and "c".
    const std::size_t eq1 = v.find('=', semi1 + 1);
    if (eq1 == std::string_view::npos) {
        return -1;
    }
    const std::size_t semi2 = v.find(';', eq1 + 1);
    if (semi2 == std::string_view::npos) {
        return -1;
    }
    const std::size_t eq2 = v.find('=', semi2 + 1);
    if (eq2 == std::string_view::npos) {
        return -1;
    }
    // Nothing is assigned until every separator is found, so a -1 leaves the parts as they were.
    firstPart.Assign(v.substr(0, semi1));
    secondPart.Assign(v.substr(eq1 + 1, semi2 - eq1 - 1));
    thirdPart.Assign(v.substr(eq2 + 1));
    return 0;
}
