// The addresses of the embedded pages, the navigation rule and the sign-up result, as tables.
#include <gtest/gtest.h>

#include "core/account/PageAddresses.h"
#include "webpages/NavigationRule.h"
#include "webpages/SignUpResult.h"
#include "webpages/WebAddress.h"
#include "webpages/WebPageWindows.h"

namespace {

// Every case is checked against both functions, which must agree. The scheme is matched without
// regard to case. An empty host, a blank, a newline or backslashes make an address unusable.
TEST(WebAddress, OnlyAbsoluteHttpAndHttpsAddressesWithAHostLoad) {
    struct Case {
        const char* url;
        bool web;
    } const cases[] = {
        {"http://127.0.0.1:8085/tools.html", true},
        {"HTTPS://example.org", true},
        {"http://example.org/a?b=c#d", true},
        {"", false},
        {"/tools.html", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"ftp://example.org/", false},
        {"http://", false},
        {"http:///path", false},
        {"http://exa mple.org/", false},
        {"http://example.org/\nX", false},
        {"http:\\\\example.org", false},
    };
    for (const Case& c : cases) {
        // The streamed address names the failing case.
        EXPECT_EQ(IsWebAddress(c.url), c.web) << c.url;
        EXPECT_EQ(IsUsableChannelUrl(c.url), c.web) << c.url;
    }
}

// The host is lowercased and any user info is dropped. A missing or empty port becomes the
// scheme's default: 80 for http, 443 for https. An address that is not a web address gives an
// empty authority.
TEST(WebAddress, AuthorityIsHostAndExplicitPort) {
    struct Case {
        const char* url;
        const char* authority;
    } const cases[] = {
        {"http://Example.ORG/x", "example.org:80"},
        {"https://example.org?q", "example.org:443"},
        {"http://127.0.0.1:8085/talkReg.jsp?f=", "127.0.0.1:8085"},
        {"http://user:pw@127.0.0.1:8085/", "127.0.0.1:8085"},
        {"http://127.0.0.1:/", "127.0.0.1:80"},
        {"file:///x", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WebAddressAuthority(c.url), c.authority) << c.url;
    }
}

// An empty confined authority loads any web address. When confined, only the same host and port
// load. Another site opens outside on a click and is refused otherwise. An address that is not a
// web address is refused either way.
TEST(NavigationRule, ConfinedWindowStaysOnItsHostAndSendsClickedLinksOutside) {
    using V = NavigationVerdict;
    struct Case {
        const char* target;
        const char* confined;
        bool click;
        V verdict;
    } const cases[] = {
        {"http://127.0.0.1:8085/talkReg.jsp", "", false, V::e_load},
        {"http://other.example/", "", true, V::e_load},
        {"http://127.0.0.1:8085/talkReg.jsp", "127.0.0.1:8085", false, V::e_load},
        {"HTTP://127.0.0.1:8085/x", "127.0.0.1:8085", true, V::e_load},
        // Same host, another port is another site.
        {"http://127.0.0.1:9000/x", "127.0.0.1:8085", false, V::e_refuse},
        {"http://user@127.0.0.2:8085/", "127.0.0.1:8085", false, V::e_refuse},
        {"http://other.example/", "127.0.0.1:8085", true, V::e_open_outside},
        {"https://other.example/", "127.0.0.1:8085", false, V::e_refuse},
        {"file:///etc/passwd", "", true, V::e_refuse},
        {"file:///etc/passwd", "127.0.0.1:8085", true, V::e_refuse},
        {"javascript:alert(1)", "", true, V::e_refuse},
        {"qrc:/x", "", false, V::e_refuse},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecideNavigation(c.target, c.confined, c.click), c.verdict)
            << c.target << " confined to '" << c.confined << "' click " << c.click;
    }
}

// The code "00001002" leaves f= empty, while any other code shown is passed as it is.
TEST(PageAddresses, SignUpPageSendsTheProgramsOwnCodeEmpty) {
    EXPECT_EQ(SignUpPageUrl("http://127.0.0.1:8085", "00001002"), "http://127.0.0.1:8085/talkReg.jsp?f=");
    EXPECT_EQ(SignUpPageUrl("http://127.0.0.1:8085", "00002001"),
              "http://127.0.0.1:8085/talkReg.jsp?f=00002001");
}

// Each value is escaped with lowercase hex: %XX for ASCII, even '-', and %uXXXX for other
// characters. The values are joined by plain commas. For example, "a&b=c,d" becomes
// "a%26b%3dc%2cd", so it can neither add query keys nor split the list. Three empty values give
// ",,".
TEST(PageAddresses, CommunityPageEscapesEveryPartButNotTheCommas) {
    struct Case {
        const char* account;
        const char* city;
        const char* weather;
        const char* query;
    } const cases[] = {
        {"10000001", "北京", "-3℃～5℃", "10000001,%u5317%u4eac,%2d3%u2103%uff5e5%u2103"},
        {"10000001", "", "晴 转多云", "10000001,,%u6674%20%u8f6c%u591a%u4e91"},
        // The account is escaped like the other values: it cannot add query keys.
        {"a&b=c,d", "x", "y", "a%26b%3dc%2cd,x,y"},
        {"", "", "", ",,"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommunityPageUrl("http://h:1", c.account, c.city, c.weather),
                  std::string("http://h:1/mini.do?operate=getVMini&accounts=") + c.query)
            << c.account << "|" << c.city << "|" << c.weather;
    }
}

// A path is joined to the site and a full address is kept. An empty path gives empty, and
// "javascript:x" comes back unchanged.
TEST(PageAddresses, ToolsPathGoesUnderTheSiteAndFullAddressesStay) {
    EXPECT_EQ(ToolsPageUrl("http://127.0.0.1:8085", "/tools.html"), "http://127.0.0.1:8085/tools.html");
    EXPECT_EQ(ToolsPageUrl("http://127.0.0.1:8085", "http://c.example/news"), "http://c.example/news");
    EXPECT_EQ(ToolsPageUrl("http://127.0.0.1:8085", ""), "");
    EXPECT_EQ(ToolsPageUrl("http://127.0.0.1:8085", "javascript:x"), "javascript:x");
}

// The account is the text after the second "value=" up to the next blank. There is no result
// without a second value or a closing blank. In "value=a  value= x" a blank follows the second
// "value=" at once, so the result is "".
TEST(SignUpResult, AccountIsTheTextAfterTheSecondValueUpToABlank) {
    struct Case {
        const char* page;
        std::optional<std::string> account;
    } const cases[] = {
        {"<p>result=success</p><p>账号 value=10000004 手机 value=13900000001 </p>", "13900000001"},
        {"<input value=ok > <input value=10000001 >", "10000001"},
        {"<input value=ok > <input value=10000001> tail", "10000001"},
        {"value=a value=b", std::nullopt},  // no blank after the second value
        {"value=a", std::nullopt},          // no blank after the first
        {"value=a b c", std::nullopt},      // no second value
        {"result=success", std::nullopt},   // none at all
        {"value=a  value= x", ""},          // an empty second value is what the page says
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SignUpAccount(c.page), c.account) << c.page;
    }
    // A page counts as a success only if it contains "result=success"; an empty page does not.
    EXPECT_TRUE(IsSignUpSuccess("<p>result=success</p>"));
    EXPECT_FALSE(IsSignUpSuccess("<p>result=fail</p>"));
    EXPECT_FALSE(IsSignUpSuccess(""));
}

}  // namespace
