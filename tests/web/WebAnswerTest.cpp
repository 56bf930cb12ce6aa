// Whether an answer came at all: a request the back end refused, one that never reached it (the
// listener is down: nothing was carried out) and one sent but not answered (held past the
// deadline, or the connection cut: the back end carried it out) end differently, for queued
// requests and for the recharges that run on the caller's thread.
#include "tests/web/WebFixture.h"

namespace {

using webtest::WebFixture;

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
        };
        return *std::find_if(faults.begin(), faults.end(), [&](const Fault& f) { return name == f.name; });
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

}  // namespace
