// The synchronous operations against the simulator: logins with the backup swap and refusals,
// the version query and catalog download, downloads, recharges and the browser pages.
#include "tests/support/PeerProcess.h"
#include "tests/web/WebFixture.h"
#include "web/PageOpener.h"
#include "web/TextProtocol.h"

namespace {

using webtest::WebFixture;

// Records each requested URL in call order instead of opening a browser, and always reports
// success, so the page test can compare the exact addresses the interface builds.
struct RecordingOpener : PageOpener {
    bool Open(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    std::vector<std::string> urls;
};

// A login by account, then one by phone; the logged body of the second request shows the wire
// format, with the credentials sent as the hex encoding of phone, comma and password.
TEST_F(WebFixture, JsonLoginAcceptedByAccountAndByPhone) {
    std::string body;
    ASSERT_TRUE(web->JsonLogin(1, body));
    EXPECT_EQ(web->GetLoginResult(), WebServerInterface::e_login_accepted);
    WEB_INTERFACE::IJsonLoginResponse reply(body);
    reply.Parse();
    EXPECT_EQ(reply.accid, "10000001");
    EXPECT_EQ(reply.phone, "13800000001");
    ASSERT_EQ(reply.servers.size(), 3u);
    EXPECT_EQ(reply.servers[2].type, 3);

    // The empty account and password fields leave the stored password in place, since the request
    // below still carries quillo1.
    web->SetCredentials("", "13800000001", "");
    ASSERT_TRUE(web->JsonLogin(2, body));
    const auto log = sim.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].body, "{\"bt\":1,\"cmd\":2,\"cv\":32,\"par\":{\"acc\":\"" +
                               web->HexEncode("13800000001,quillo1") +
                               "\",\"lw\":2},\"sv\":\"721102000\"}\n");
    EXPECT_TRUE(receiver->Replies().empty());  // synchronous: no receiver is told
}

// Separates three outcomes: a wrong password is rejected, a server error reply is refused with an
// error text, and no answer leaves no result so the caller can try the backup.
TEST_F(WebFixture, JsonLoginTellsRefusalsFromLostConnections) {
    std::string body;
    web->SetCredentials("", "", "wrong");
    EXPECT_FALSE(web->JsonLogin(1, body));
    EXPECT_EQ(web->GetLoginResult(), WebServerInterface::e_login_rejected);

    web->SetCredentials("", "", "quillo1");
    // The override has a count of 1, so only the next json:1:2 request gets this error reply and
    // later logins reach the simulator's normal handler.
    Override("json:1:2", R"({"ret":7,"msg":"系统维护"})", 1);
    EXPECT_FALSE(web->JsonLogin(1, body));
    EXPECT_EQ(web->GetLoginResult(), WebServerInterface::e_login_refused);
    EXPECT_EQ(web->GetLastError(), "操作失败，服务器返回错误！");

    // The primary is down: no answer, so try the backup, where the login succeeds.
    sim.SetListenerUp(0, false);
    EXPECT_FALSE(web->JsonLogin(1, body));
    EXPECT_EQ(web->GetLoginResult(), WebServerInterface::e_login_none);  // the earlier refusal is forgotten
    EXPECT_EQ(web->GetLastError(), "服务器无响应。");
    // SwapServers moves only the JSON login address to the backup listener; the service address
    // checked below stays on the primary.
    web->SwapServers();
    ASSERT_TRUE(web->JsonLogin(1, body));
    EXPECT_EQ(sim.Log().back().listener, sim.ListenerAddress(1));
    EXPECT_EQ(web->GetJsonUrl(), "http://" + sim.ListenerAddress(1) + "/portal/pc.do");
    EXPECT_EQ(web->GetServiceUrl(), "http://" + sim.ListenerAddress(0) + "/gprs/mc.asp");  // not swapped

    // An unparseable reply gives no login result, the same as no answer, not a refusal.
    Override("json:1:2", "not json", 1);
    EXPECT_FALSE(web->JsonLogin(1, body));
    EXPECT_EQ(web->GetLoginResult(), WebServerInterface::e_login_none);
}

// Every kind of request ends at its deadline when the back end trickles its answer, and fails
// as an unanswered one does: the login can then go on to the backup server.
class TricklingBackEnd : public WebFixture {
protected:
    // All three deadlines are cut to 400 ms so that each trickled answer overruns them quickly.
    TricklingBackEnd() {
        deadlines.login = std::chrono::milliseconds(400);
        deadlines.request = std::chrono::milliseconds(400);
        deadlines.download = std::chrono::milliseconds(400);
    }
    // Slows only the next request of any kind, because the override is set on "*" with a count of
    // 1.
    void TrickleNext() {
        opsim::Override o;
        o.mode = opsim::Override::e_trickle;
        o.trickleMs = 50;
        o.count = 1;
        sim.SetOverride("*", o);
    }
};

TEST_F(TricklingBackEnd, EveryRequestKindFailsAtItsDeadline) {
    std::string body;
    TrickleNext();
    EXPECT_FALSE(web->JsonLogin(1, body));
    EXPECT_EQ(web->GetLoginResult(), WebServerInterface::e_login_none);
    EXPECT_EQ(web->GetLastError(), "服务器无响应。");
    web->SwapServers();
    EXPECT_TRUE(web->JsonLogin(1, body));
    EXPECT_EQ(sim.Log().back().listener, sim.ListenerAddress(1));
    // Swaps back so that the text login and the requests below go to the primary, which is the one
    // trickled.
    web->SwapServers();

    std::string primary, alternate;
    TrickleNext();
    EXPECT_FALSE(web->Login(primary, alternate));
    EXPECT_EQ(web->GetLastError(), "服务器无响应。");

    TrickleNext();
    // Both queries are queued: the first is trickled and fails on its deadline, and the second is
    // sent only after it ends, so it gets a normal answer.
    web->QueryBalance();
    web->QueryBalance();
    const auto replies = receiver->WaitFor(2);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_FALSE(replies[0].ok);
    EXPECT_EQ(replies[0].lastErrorOnWorker, "服务器无响应。");
    EXPECT_TRUE(replies[1].ok) << "the next request goes out once the slow one has ended";

    testsupport::TempDir dir;
    const std::string picture = dir.File("ad1.gif");
    testsupport::WriteTextFile(picture, "previous");
    // A download cut off by its deadline must leave the existing file untouched, as the "previous"
    // content read back shows.
    TrickleNext();
    EXPECT_FALSE(
        web->DownloadToFile(Primary() + "/ad/ad1.gif", picture, WebServerInterface::kMaxPictureBytes));
    EXPECT_EQ(testsupport::ReadTextFile(picture), "previous");
}

TEST_F(WebFixture, TextLogins) {
    std::string primary, alternate, account;
    ASSERT_TRUE(web->Login(primary, alternate));
    EXPECT_EQ(primary, "127.0.0.1:5060");
    EXPECT_EQ(alternate, "127.0.0.1:5062");
    EXPECT_EQ(web->GetLoginResult(), WebServerInterface::e_login_accepted);
    EXPECT_EQ(web->GetUserLevel(), 1);
    std::string offer;
    // The new offer from the login reply is handed out once; the second call finds nothing left.
    EXPECT_TRUE(web->TakeNewOffer(offer));
    EXPECT_EQ(offer, "充值送话费");
    EXPECT_FALSE(web->TakeNewOffer(offer));

    // The stored password is still quillo1, which does not match the second phone's account, so
    // this login fails until the credentials are changed.
    ASSERT_TRUE(web->LoginByPhone("13800000002", account, primary, alternate) == false);
    web->SetCredentials("", "", "quillo2");
    ASSERT_TRUE(web->LoginByPhone("13800000002", account, primary, alternate));
    EXPECT_EQ(account, "10000002");
    EXPECT_EQ(web->GetUserLevel(), 3);
    EXPECT_EQ(sim.Log().back().target.find("&t=1&c=15&z=1&b=1&p=" + web->HexEncode("13800000002,quillo2")) !=
                  std::string::npos,
              true);

    // Each reply has failure code 1; only the message text decides the result: the exact message
    // gives a rejection, the same message with more text a refusal, and any other text no result.
    // None of them changes the last error text.
    const struct {
        std::string reply;
        int result;
    } failures[] = {{"=-=-=-=-=-1~^~^账号或密码错误", WebServerInterface::e_login_rejected},
                    {"=-=-=-=-=-1~^~^账号或密码错误，未知错误", WebServerInterface::e_login_refused},
                    {"=-=-=-=-=-1~^~^别的", WebServerInterface::e_login_none}};
    for (const auto& f : failures) {
        Override("login", f.reply, 1);
        const std::string before = web->GetLastError();
        EXPECT_FALSE(web->Login(primary, alternate));
        EXPECT_EQ(web->GetLoginResult(), f.result) << f.reply;
        EXPECT_EQ(web->GetLastError(), before);
    }
    // A success code with these fields is still not accepted as a login.
    Override("login", "=-=-=-=-=-0~^~^a~^~^b~^~^c~^~^d~^~^e~^~^f~^~^g~^~^h~^~^vip", 1);
    EXPECT_FALSE(web->Login(primary, alternate));
}

TEST_F(WebFixture, RechargesGoToTheServiceHostOfTheLastTextLogin) {
    // The login names the backup listener as the service host: recharges follow it.
    const std::string backup = sim.ListenerAddress(1);
    // The login reply's service host field lists the backup first, followed by the primary; later
    // recharges must follow the backup.
    Override("login", "=-=-=-=-=-0~^~^ok~^~^x~^~^x~^~^x~^~^x~^~^" + backup + ",127.0.0.1:5060~^~^x~^~^x~^~^1",
             1);
    std::string primary, alternate;
    ASSERT_TRUE(web->Login(primary, alternate));
    EXPECT_EQ(web->GetServiceUrl(), "http://" + backup + "/gprs/mc.asp");

    // The card password holds a comma and an asterisk, the separators used in the channel value
    // below.
    ASSERT_TRUE(web->RechargeWithCard(1, "1234567890123456", "50", "pw,with*odd"));
    EXPECT_EQ(sim.Log().back().listener, backup);
    RechargeChannelRecord channel;
    channel.id = 7;
    channel.items = {RechargeChannelItem{1, 0, "卡号", 0, 16, 16},
                     RechargeChannelItem{2, 0, "密码", 0, 16, 16}};
    ASSERT_TRUE(web->RechargeWithChannel(channel, "12&t=9", "p*w,d", "100"));
    // The channel's card number is escaped with only "-._~" left as is, and the password's
    // asterisk and comma become %2A and %2C, so user text cannot break the id*value list.
    const std::string z = textproto::EscapeValue("12&t=9", "-._~");
    // The z value is the channel id 7, then each item as id*value, ending with the amount:
    // "7,1*<card>,2*p%2Aw%2Cd,2*100".
    EXPECT_NE(sim.Log().back().body.find("&c=5&z=7,1*" + z + ",2*p%2Aw%2Cd,2*100"), std::string::npos);
    const opsim::SimAccount account = Account("10000001");
    // The account started at 1250 cents; the card adds 50 (5000 cents) and the channel 100 (10000
    // cents).
    EXPECT_EQ(account.principalCents, 1250 + 5000 + 10000);
    EXPECT_EQ(account.rechargeLog,
              (std::vector<std::string>{"card1:1234567890123456*50", "channel7:12&t=9*100"}));

    // Both calls below must fail before sending anything: one has a comma in the card number, and
    // the other has a channel that has lost its password item.
    const std::size_t sent = sim.Log().size();
    EXPECT_FALSE(web->RechargeWithCard(0, "12,34", "50", "x"));
    channel.items.pop_back();
    EXPECT_FALSE(web->RechargeWithChannel(channel, "1", "2", "30"));
    EXPECT_EQ(sim.Log().size(), sent);  // refused before anything was sent

    Override("rechargeCard", "=-=-=-=-=-1~^~^充值失败", 1);
    EXPECT_FALSE(web->RechargeWithCard(0, "123", "30", "x"));
    EXPECT_EQ(web->GetLastError(), "操作失败，服务器返回错误！");
}

TEST_F(WebFixture, ReleaseCatalogAndDownloads) {
    testsupport::TempDir dir;
    const std::string catalog = dir.File("releaseCatalog");
    std::string base;
    ASSERT_TRUE(web->DownloadReleaseCatalog(catalog, base));
    EXPECT_EQ(base, Primary() + "/REL");
    EXPECT_NE(testsupport::ReadTextFile(catalog).find("<releases Version=\"2.0.112.1810\""),
              std::string::npos);

    testsupport::WriteTextFile(catalog, "previous");
    // Three failures in turn: a version reply naming a base address on another port, a version
    // reply with a failure code, and a 404 for the catalog itself.
    Override("version", "=-=-=-=-=-0~^~^x~^~^x~^~^x~^~^http://127.0.0.1:1/REL", 1);
    EXPECT_FALSE(web->DownloadReleaseCatalog(catalog, base));
    Override("version", "=-=-=-=-=-1", 1);
    EXPECT_FALSE(web->DownloadReleaseCatalog(catalog, base));
    EXPECT_EQ(web->GetLastError(), "获取新版本信息失败。");
    sim.SetOverride("get:catalog", opsim::Override{opsim::Override::e_normal, 404, "gone", "", 1});
    EXPECT_FALSE(web->DownloadReleaseCatalog(catalog, base));
    // After all three failures the catalog file still holds what it held before.
    EXPECT_EQ(testsupport::ReadTextFile(catalog), "previous");

    const std::string picture = dir.File("ad1.gif");
    ASSERT_TRUE(
        web->DownloadToFile(Primary() + "/ad/ad1.gif", picture, WebServerInterface::kMaxPictureBytes));
    // A banner the size of the program's advert places (240 x 60), one picture per name.
    const std::string gif = testsupport::ReadTextFile(picture);
    ASSERT_GT(gif.size(), 1000u);
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    // Reads a little-endian 16-bit value; in a GIF, bytes 6 and 8 hold the logical screen width
    // and height.
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned char>(gif[at]) | static_cast<unsigned char>(gif[at + 1]) << 8;
    };
    EXPECT_EQ(u16(6), 240);
    EXPECT_EQ(u16(8), 60);
    const std::string second = dir.File("ad2.gif");
    ASSERT_TRUE(web->DownloadToFile(Primary() + "/ad/ad2.gif", second, WebServerInterface::kMaxPictureBytes));
    EXPECT_NE(testsupport::ReadTextFile(second), gif);
    // A picture name 120 characters long is refused.
    EXPECT_FALSE(web->DownloadToFile(Primary() + "/ad/" + std::string(120, 'a') + ".gif", picture,
                                     WebServerInterface::kMaxPictureBytes));
}

// The URLs come out in call order; every page but the find-password page carries the encoded
// credentials as p.
TEST_F(WebFixture, BrowserPagesGoThroughTheOpener) {
    RecordingOpener opener;
    web->SetPageOpener(&opener);
    EXPECT_TRUE(web->OpenCallDetailPage());
    web->OpenWebRechargePage(50);
    web->OpenZfbRechargePage(100);
    web->OpenFindPasswordPage();
    const std::string p = web->GetEncodedCredentials();
    EXPECT_EQ(opener.urls,
              (std::vector<std::string>{
                  Primary() + "/interFace.do?operate=callDetailInterface&p=" + p,
                  Primary() + "/interFace.do?operate=rechargeInterface&type=web&p=" + p + "&fee=50",
                  Primary() + "/interFace.do?operate=rechargeInterface&type=zfb&p=" + p + "&fee=100",
                  Primary() + "/login.do?operate=toFindpsd"}));
}

// Only http and https URLs with a host are openable, whatever the case of the scheme; spaces,
// newlines, other schemes and a leading dash are refused.
TEST(PageOpener, OnlyHttpAndHttpsPages) {
    const struct {
        const char* url;
        bool ok;
    } cases[] = {{"http://127.0.0.1/a", true},  {"HTTPS://h/x?y=1", true}, {"javascript:alert(1)", false},
                 {"file:///etc/passwd", false}, {"ftp://h/", false},       {"http://", false},
                 {"http:///x", false},          {"http://h/a b", false},   {"http://h/\n", false},
                 {"-http://h", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsOpenablePageUrl(c.url), c.ok) << c.url;
    }
    // The desktop opener itself refuses a URL that the check rejects.
    XdgPageOpener xdg;
    EXPECT_FALSE(xdg.Open("file:///etc/passwd"));
}

// A bare host gets port 8085; a port outside 1 to 65535, a path, a query, user info or a scheme
// makes the host invalid.
TEST(WebConfig, HostsAreHostAndPortOnly) {
    EXPECT_EQ(WebConfig::NormaliseHost("127.0.0.1"), "127.0.0.1:8085");
    EXPECT_EQ(WebConfig::NormaliseHost("127.0.0.2:18080"), "127.0.0.2:18080");
    EXPECT_EQ(WebConfig::NormaliseHost("web-1.example"), "web-1.example:8085");
    for (const char* bad : {"", "h:0", "h:70000", "h:-1", "h/x", "h:80/x", "user@h", "h?x", "http://h"}) {
        EXPECT_FALSE(WebConfig::NormaliseHost(bad)) << bad;
    }
}

// Each entry is kind=seconds for login, request or download; a kind that is not named keeps its
// default.
TEST(WebConfig, DeadlinesAreKindEqualsSeconds) {
    WebConfig::Deadlines d;
    ASSERT_TRUE(WebConfig::ParseDeadlines("login=5,download=600", d));
    EXPECT_EQ(d.login, std::chrono::seconds(5));
    EXPECT_EQ(d.request, WebConfig::Deadlines{}.request);
    EXPECT_EQ(d.download, std::chrono::seconds(600));
    for (const char* bad :
         {"login", "login=", "login=0", "login=5s", "login=3601", "upload=5", "login=5,,"}) {
        // Checks that a rejected string leaves the deadlines as they were, so a half-parsed entry
        // such as "login=5,," does not take effect.
        WebConfig::Deadlines unchanged = d;
        EXPECT_FALSE(WebConfig::ParseDeadlines(bad, unchanged)) << bad;
        EXPECT_EQ(unchanged.login, d.login) << bad;
    }
}

// The text URL override must be plain http with no query; a rejected override leaves the service
// URL at the configured default.
TEST(WebConfig, TextUrlOverrideMustBeAPlainHttpUrl) {
    WebConfig config;
    WebServerInterface web(config);
    EXPECT_TRUE(web.SetTextUrl("http://127.0.0.3:9000/gprs/mc.asp"));
    EXPECT_EQ(web.GetTextUrl(), "http://127.0.0.3:9000/gprs/mc.asp");
    EXPECT_FALSE(web.SetTextUrl("http://h/x?t=1"));
    EXPECT_FALSE(web.SetTextUrl("file:///x"));
    EXPECT_EQ(web.GetServiceUrl(), "http://127.0.0.1:8085/gprs/mc.asp");
}

}  // namespace
