// Whether an answer came at all: a request the back end refused, one that never reached it (the
// listener is down: nothing was carried out) and one sent but not answered (held past the
// deadline, the connection cut, or an error page of a gateway between the program and the back
// end, given before or after the back end carried it out) end differently, for queued requests
// and for the recharges that run on the caller's thread.
#include "tests/web/WebFixture.h"

namespace {

using webtest::WebFixture;

// The page a proxy or gateway sends for a back end it could not use (or stopped waiting for).
std::string GatewayPage(int status) {
    return "<html><head><title>" + std::to_string(status) +
           " Gateway Error</title></head><body><center><h1>" + std::to_string(status) +
           "</h1></center><hr><center>nginx</center></body></html>\n";
}

// The next request is answered with `status` and `body` in place of the back end's reply, the
// operation carried out or not.
opsim::Override Replaced(int status, std::string body, bool carriedOut) {
    opsim::Override o;
    o.status = status;
    o.body = std::move(body);
    o.count = 1;
    o.carriedOut = carriedOut;
    return o;
}

class SilentBackEnd : public WebFixture {
protected:
    SilentBackEnd() { deadlines.request = std::chrono::milliseconds(1000); }

    // A fault of the primary listener for the next request, and its undoing.
    struct Fault {
        const char* name;
        std::function<void(SilentBackEnd&)> set;
        std::function<void(SilentBackEnd&)> clear;
    };
    static const Fault& FaultNamed(const std::string& name) {
        static const std::vector<Fault> faults = {
            {"answered", [](SilentBackEnd&) {}, [](SilentBackEnd&) {}},
            {"listener down", [](SilentBackEnd& t) { t.sim.SetListenerUp(0, false); },
             [](SilentBackEnd& t) { ASSERT_TRUE(t.sim.SetListenerUp(0, true)); }},
            {"answer held past the deadline", [](SilentBackEnd& t) { t.sim.SetHold(true); },
             [](SilentBackEnd& t) { t.sim.SetHold(false); }},
            {"connection cut",
             [](SilentBackEnd& t) { t.Override("*", "=-=-=-=-=-0^~~^", 1, opsim::Override::e_close_early); },
             [](SilentBackEnd& t) { t.sim.ClearOverrides(); }},
            Gateway("502 after", 502, true),
            Gateway("502 before", 502, false),
            Gateway("503 after", 503, true),
            Gateway("503 before", 503, false),
            Gateway("504 after", 504, true),
            Gateway("504 before", 504, false),
            {"407 of the proxy",
             [](SilentBackEnd& t) { t.sim.SetOverride("*", Replaced(407, GatewayPage(407), false)); },
             [](SilentBackEnd& t) { t.sim.ClearOverrides(); }},
        };
        return *std::find_if(faults.begin(), faults.end(), [&](const Fault& f) { return name == f.name; });
    }
    // A gateway's error page with `status`, after the back end carried the request out or
    // before it got there.
    static Fault Gateway(const char* name, int status, bool carriedOut) {
        return {name,
                [status, carriedOut](SilentBackEnd& t) {
                    t.sim.SetOverride("*", Replaced(status, GatewayPage(status), carriedOut));
                },
                [](SilentBackEnd& t) { t.sim.ClearOverrides(); }};
    }
    std::size_t SmsCarriedOut() { return Account("10000001").smsLog.size(); }
    std::size_t RechargesBooked() { return Account("10000001").rechargeLog.size(); }
};

TEST_F(SilentBackEnd, QueuedRepliesTellWhetherAnAnswerCame) {
    const struct {
        const char* fault;
        WebAnswer answer;
        bool ok;
        bool carriedOut;
    } rows[] = {
        {"answered", WebAnswer::kAnswered, true, true},
        {"listener down", WebAnswer::kNotDelivered, false, false},
        {"answer held past the deadline", WebAnswer::kNoAnswer, false, true},
        {"connection cut", WebAnswer::kNoAnswer, false, true},
        {"502 after", WebAnswer::kNoAnswer, false, true},
        {"502 before", WebAnswer::kNoAnswer, false, false},
        {"503 after", WebAnswer::kNoAnswer, false, true},
        {"503 before", WebAnswer::kNoAnswer, false, false},
        {"504 after", WebAnswer::kNoAnswer, false, true},
        {"504 before", WebAnswer::kNoAnswer, false, false},
        {"407 of the proxy", WebAnswer::kNotDelivered, false, false},
    };
    std::size_t replies = 0;
    for (const auto& row : rows) {
        const Fault& fault = FaultNamed(row.fault);
        const std::size_t before = SmsCarriedOut();
        fault.set(*this);
        const std::uint64_t id = web->SendSms("13900000001", row.fault);
        ASSERT_NE(id, 0u);
        const auto copied = receiver->WaitFor(++replies);
        ASSERT_EQ(copied.size(), replies) << row.fault;
        fault.clear(*this);
        const webtest::Copied& reply = copied.back();
        EXPECT_EQ(reply.requestId, id) << row.fault;
        EXPECT_EQ(reply.answer, row.answer) << row.fault;
        EXPECT_EQ(reply.ok, row.ok) << row.fault;
        EXPECT_EQ(SmsCarriedOut() - before, row.carriedOut ? 1u : 0u) << row.fault;
    }

    // A refusal is an answer: the back end said why.
    const std::uint64_t id = web->SendSms("12a", "x");
    const auto copied = receiver->WaitFor(++replies);
    ASSERT_EQ(copied.size(), replies);
    EXPECT_EQ(copied.back().requestId, id);
    EXPECT_EQ(copied.back().answer, WebAnswer::kAnswered);
    EXPECT_FALSE(copied.back().ok);
}

TEST_F(SilentBackEnd, RechargesTellARefusalFromANotSentAndAnUnansweredOne) {
    const struct {
        const char* fault;
        const char* card;  // a card number of digits is taken, one with letters refused
        bool ok;
        WebAnswer answer;
        bool booked;
    } rows[] = {
        {"answered", "123456789012345", true, WebAnswer::kAnswered, true},
        {"answered", "12ab", false, WebAnswer::kAnswered, false},
        {"listener down", "123456789012345", false, WebAnswer::kNotDelivered, false},
        {"answer held past the deadline", "123456789012345", false, WebAnswer::kNoAnswer, true},
        {"connection cut", "123456789012345", false, WebAnswer::kNoAnswer, true},
        {"502 after", "123456789012345", false, WebAnswer::kNoAnswer, true},
        {"502 before", "123456789012345", false, WebAnswer::kNoAnswer, false},
        {"503 after", "123456789012345", false, WebAnswer::kNoAnswer, true},
        {"503 before", "123456789012345", false, WebAnswer::kNoAnswer, false},
        {"504 after", "123456789012345", false, WebAnswer::kNoAnswer, true},
        {"504 before", "123456789012345", false, WebAnswer::kNoAnswer, false},
        {"407 of the proxy", "123456789012345", false, WebAnswer::kNotDelivered, false},
    };
    for (const auto& row : rows) {
        const Fault& fault = FaultNamed(row.fault);
        const std::size_t before = RechargesBooked();
        fault.set(*this);
        WebAnswer answer = WebAnswer::kAnswered;
        EXPECT_EQ(web->RechargeWithCard(0, row.card, "30", "87654321", &answer), row.ok) << row.fault;
        fault.clear(*this);
        EXPECT_EQ(answer, row.answer) << row.fault << " " << row.card;
        EXPECT_EQ(RechargesBooked() - before, row.booked ? 1u : 0u) << row.fault << " " << row.card;
    }
    // Values refused before anything is sent count as a refusal.
    WebAnswer answer = WebAnswer::kNoAnswer;
    EXPECT_FALSE(web->RechargeWithCard(0, "1,2", "30", "87654321", &answer));
    EXPECT_EQ(answer, WebAnswer::kAnswered);
}

// The back end's own words keep their meaning whatever the status they come with; a gateway's
// page is no answer for any kind of request, so nothing reads it as a refusal, a login reply or a
// phone book.
TEST_F(SilentBackEnd, AGatewayPageIsNoAnswerForEveryKindOfRequest) {
    // A refusal in the text protocol, and a JSON reply with its "ret", sent with 500: answers.
    sim.SetOverride("sms", Replaced(500, "=-=-=-=-=-余额不足，发送失败^~~^", true));
    web->SendSms("13900000001", "x");
    auto copied = receiver->WaitFor(1);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied.back().answer, WebAnswer::kAnswered);
    EXPECT_EQ(copied.back().errorText, "余额不足，发送失败");
    sim.SetOverride("json:16:5", Replaced(500, R"({"ret":3,"msg":"busy"})", false));
    web->DeleteContacts({ContactGroupRecord{}});
    copied = receiver->WaitFor(2);
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied.back().answer, WebAnswer::kAnswered);
    EXPECT_FALSE(copied.back().ok);

    // A gateway's JSON error without "ret" would read as a success: it is no answer either.
    const struct {
        const char* what;
        std::function<void()> send;
        int status;
        std::string page;
    } queued[] = {
        {"balance", [&] { web->QueryBalance(); }, 502, GatewayPage(502)},
        {"phone-book add", [&] { web->AddContacts({ContactGroupRecord{}}); }, 503, GatewayPage(503)},
        {"phone-book load", [&] { web->DownloadContacts(); }, 502, R"({"message":"Internal server error"})"},
        {"weather", [&] { web->GetWeatherBriefing("深圳"); }, 504, GatewayPage(504)},
    };
    std::size_t replies = 2;
    for (const auto& q : queued) {
        sim.SetOverride("*", Replaced(q.status, q.page, true));
        q.send();
        copied = receiver->WaitFor(++replies);
        ASSERT_EQ(copied.size(), replies) << q.what;
        EXPECT_EQ(copied.back().answer, WebAnswer::kNoAnswer) << q.what;
        EXPECT_FALSE(copied.back().ok) << q.what;
        EXPECT_TRUE(copied.back().body.empty()) << q.what;
        EXPECT_TRUE(copied.back().groups.empty()) << q.what;
        EXPECT_EQ(copied.back().lastErrorOnWorker, "服务器无响应。") << q.what;
    }

    // The logins and the version query on the caller's thread: no answer, so the other server is
    // tried; never "wrong password" or "refused".
    std::string primary, alternate, body, catalog, base;
    sim.SetOverride("*", Replaced(502, GatewayPage(502), true));
    EXPECT_FALSE(web->Login(primary, alternate));
    EXPECT_EQ(web->GetLoginResult(), WebServerInterface::e_login_none);
    EXPECT_EQ(web->GetLastError(), "服务器无响应。");
    sim.SetOverride("*", Replaced(503, GatewayPage(503), true));
    EXPECT_FALSE(web->JsonLogin(1, body));
    EXPECT_EQ(web->GetLoginResult(), WebServerInterface::e_login_none);
    EXPECT_TRUE(body.empty());
    sim.SetOverride("*", Replaced(504, GatewayPage(504), true));
    EXPECT_FALSE(web->QueryNewVersion(catalog, base));
    EXPECT_EQ(web->GetLastError(), "服务器无响应。");
    sim.ClearOverrides();
    EXPECT_TRUE(web->Login(primary, alternate));
}

}  // namespace
