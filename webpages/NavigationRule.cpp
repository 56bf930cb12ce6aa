// The embedded browser's navigation rule.
#include "webpages/NavigationRule.h"

#include "webpages/WebAddress.h"

// The web-address check comes first, so even an unconfined window refuses file, data or javascript
// addresses.
NavigationVerdict DecideNavigation(const std::string& target, const std::string& confinedAuthority,
                                   bool userClick) {
    if (!IsWebAddress(target)) {
        return NavigationVerdict::e_refuse;
    }
    if (confinedAuthority.empty() || WebAddressAuthority(target) == confinedAuthority) {
        return NavigationVerdict::e_load;
    }
    // Off the confined host, only the user's click goes outside; any other navigation is refused.
    return userClick ? NavigationVerdict::e_open_outside : NavigationVerdict::e_refuse;
}
