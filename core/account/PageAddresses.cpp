// Addresses of the embedded web pages.
#include "core/account/PageAddresses.h"

#include "web/TextProtocol.h"

namespace {

// Compared by value with the distribution code passed in; a match is sent as an empty f parameter.
constexpr const char* kOwnDistributionCode = "00001002";

}  // namespace

std::string SignUpPageUrl(const std::string& siteBase, const std::string& distributionCode) {
    // Only the own code is blanked: any other code is appended after "f=" as it stands, with no
    // escaping.
    return siteBase + "/talkReg.jsp?f=" + (distributionCode == kOwnDistributionCode ? "" : distributionCode);
}

std::string OwnSignUpPageUrl(const std::string& siteBase) {
    return SignUpPageUrl(siteBase, std::string(textproto::kClientCode));
}

std::string CommunityPageUrl(const std::string& siteBase, const std::string& account, const std::string& city,
                             const std::string& weather) {
    // Only the three values go through EscapeText; the two commas between them are added
    // unescaped.
    return siteBase + "/mini.do?operate=getVMini&accounts=" + textproto::EscapeText(account) + "," +
           textproto::EscapeText(city) + "," + textproto::EscapeText(weather);
}

std::string ToolsPageUrl(const std::string& siteBase, const std::string& address) {
    // An empty address fails this check and comes back empty, and a relative path without a
    // leading '/' is also returned unchanged.
    if (!address.empty() && address.front() == '/') {
        return siteBase + address;
    }
    return address;
}
