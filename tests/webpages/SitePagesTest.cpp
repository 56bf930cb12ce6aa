// The simulated operator's web pages: the sign-up form that creates accounts, the community page
// that shows what it was asked, the tools and channel pages.
#include <gtest/gtest.h>

#include "tools/opsim/Backends.h"
#include "tools/opsim/SimState.h"

namespace {

using opsim::HandleSitePage;
using opsim::SimState;

TEST(SitePages, SignUpCreatesAnAccountThatLogsInByPhone) {
    SimState state;
    // A GET shows the form only: it must offer a phone field and carry no result marker, which
    // appears only after a POST.
    const auto form = HandleSitePage(state, "GET", "/talkReg.jsp", "/talkReg.jsp?f=", "");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 200);
    EXPECT_NE(form->body.find("name=\"phone\""), std::string::npos);
    EXPECT_EQ(form->body.find("result="), std::string::npos);

    const auto done = HandleSitePage(
        state, "POST", "/talkReg.jsp", "/talkReg.jsp",
        "f=&phone=13900000001&password=secret9&password2=secret9&nickname=%E5%B0%8F+%E6%98%8E");
    ASSERT_TRUE(done);
    EXPECT_NE(done->body.find("result=success"), std::string::npos);
    // The trailing space in the searched text pins the whole number, so a longer value starting
    // with the same digits would not match.
    EXPECT_NE(done->body.find("value=10000004 "), std::string::npos);
    EXPECT_NE(done->body.find("value=13900000001 "), std::string::npos);
    // Authenticate takes phone and password joined by a comma; a non-null result proves the
    // account is stored in the state.
    const opsim::SimAccount* account = state.Authenticate("13900000001,secret9");
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->id, "10000004");
    EXPECT_EQ(account->name, "小 明");

    // The next one gets the next free number.
    const auto next = HandleSitePage(state, "POST", "/talkReg.jsp", "/talkReg.jsp",
                                     "phone=13900000002&password=secret9&password2=secret9");
    // Numbers climb by one within one SimState: the first sign-up got 10000004, this one 10000005.
    ASSERT_TRUE(next);
    EXPECT_NE(next->body.find("value=10000005 "), std::string::npos);
}

TEST(SitePages, RefusedSignUpsCreateNothingAndSayWhy) {
    struct Case {
        const char* body;
        const char* reason;
    } const cases[] = {
        {"phone=1390000000&password=secret9&password2=secret9", "11位"},
        {"phone=23900000001&password=secret9&password2=secret9", "11位"},
        {"phone=13800000001&password=secret9&password2=secret9", "已注册"},  // a demo account's
        {"phone=13900000001&password=12345&password2=12345", "6到16位"},
        {"phone=13900000001&password=secret%3C9&password2=secret%3C9", "6到16位"},
        {"phone=13900000001&password=secret9&password2=secret8", "不一致"},
        {"", "11位"},
        {"phone=%ZZ&password=secret9", "11位"},
    };
    for (const Case& c : cases) {
        SimState state;
        // The reason text is matched in the page. An empty body and an undecodable "%ZZ" phone
        // both get the 11-digit reason. A five-character password and one holding '<' (sent as
        // %3C) both get the 6-to-16 reason. A phone already held by a demo account gets the
        // already-registered reason.
        const auto page = HandleSitePage(state, "POST", "/talkReg.jsp", "/talkReg.jsp", c.body);
        ASSERT_TRUE(page) << c.body;
        EXPECT_NE(page->body.find("result=fail"), std::string::npos) << c.body;
        EXPECT_EQ(page->body.find("result=success"), std::string::npos) << c.body;
        EXPECT_NE(page->body.find(c.reason), std::string::npos) << c.body;
        EXPECT_EQ(state.FindAccount("10000004"), nullptr) << c.body;
    }
}

// The accounts query is read as comma-separated items. %uXXXX escapes decode to UTF-8 and %2d
// decodes to '-'; each item shows as an element's whole text, hence the '>' and '<' around the
// searched strings.
TEST(SitePages, CommunityPageShowsTheAccountCityAndWeatherItWasAskedFor) {
    SimState state;
    const auto page = HandleSitePage(
        state, "GET", "/mini.do",
        "/mini.do?operate=getVMini&accounts=10000001,%u5317%u4eac,%2d3%u2103%uff5e5%u2103", "");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find(">10000001<"), std::string::npos);
    EXPECT_NE(page->body.find(">北京<"), std::string::npos);
    EXPECT_NE(page->body.find(">-3℃～5℃<"), std::string::npos);
    // What it cannot read it shows as it came, and never as markup.
    const auto odd = HandleSitePage(state, "GET", "/mini.do", "/mini.do?accounts=%3Cb%3E,%u12", "");
    // %3Cb%3E decodes to "<b>", which must come out escaped; %u12 has only two hex digits, so it
    // cannot be decoded and is shown unchanged.
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->body.find("<b>"), std::string::npos);
    EXPECT_NE(odd->body.find("&lt;b&gt;"), std::string::npos);
    EXPECT_NE(odd->body.find(">%u12<"), std::string::npos);
}

// Only GETs of the known site paths get a page.
TEST(SitePages, ToolsAndChannelPagesAndNothingElse) {
    SimState state;
    const auto tools = HandleSitePage(state, "GET", "/tools.html", "/tools.html", "");
    ASSERT_TRUE(tools);
    EXPECT_NE(tools->body.find("id=\"tools\""), std::string::npos);
    const auto channel = HandleSitePage(state, "GET", "/community.html", "/community.html", "");
    ASSERT_TRUE(channel);
    EXPECT_NE(channel->body.find("频道"), std::string::npos);
    // The JSON protocol path and a POST to a static page both give nullopt.
    EXPECT_FALSE(HandleSitePage(state, "GET", "/portal/pc.do", "/portal/pc.do", ""));
    EXPECT_FALSE(HandleSitePage(state, "POST", "/tools.html", "/tools.html", ""));
}

}  // namespace
