// Retransmission schedules (exact, on a hand-driven clock) and transaction matching.
#include "sip/stack/CRetransManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ScheduleRun {
    std::vector<std::int64_t> sends;  // ms since the first send, first send included
    std::int64_t exhaustedAt = -1;
};

// Ticks the manager every 100 ms like the retransmission thread, up to limitMs.
ScheduleRun Drive(int kind, int t1, std::int64_t limitMs) {
    ManualSipClock clock;
    CRetransManager m(clock, t1);
    ScheduleRun run;
    run.sends.push_back(0);
    m.Add(kind, "cid", 1, kind == 11 ? "REGISTER" : "INVITE", "x", {0x7f000001, 5060}, 1112);
    for (std::int64_t t = 0; t <= limitMs && run.exhaustedAt < 0; t += CRetransManager::kTickMs) {
        auto gone = m.Poll([&](const CRetransManager::Entry&) { run.sends.push_back(clock.NowMs()); });
        if (!gone.empty()) {
            run.exhaustedAt = clock.NowMs();
        }
        clock.Advance(CRetransManager::kTickMs);
    }
    return run;
}

TEST(CRetransManager, SchedulesFollowTheTimerTable) {
    struct Case {
        int kind;
        int t1;
        std::vector<std::int64_t> sends;
        std::int64_t exhaustedAt;
    };
    const Case cases[] = {
        // REGISTER: 0, 1, 3, 7 s; 888 one tick after the fourth send. With T1 500: 3.6 s.
        {CRetransManager::e_rt_register, 1000, {0, 1000, 3000, 7000}, 7100},
        {CRetransManager::e_rt_register, 500, {0, 500, 1500, 3500}, 3600},
        // INVITE: 7 sends, the last 63 T1 after the first.
        {CRetransManager::e_rt_invite, 500, {0, 500, 1500, 3500, 7500, 15500, 31500}, 31600},
        // 200 to INVITE: 11 sends, T1, 2T1, 4T1, then 8T1.
        {CRetransManager::e_rt_ok_to_invite,
         500,
         {0, 500, 1500, 3500, 7500, 11500, 15500, 19500, 23500, 27500, 31500},
         31600},
        // SUBSCRIBE: T1 each.
        {CRetransManager::e_rt_subscribe, 500, {0, 500, 1000, 1500, 2000, 2500, 3000}, 3100},
        // PRACK (RFC 3261 timer E/F): doubling up to T2 = 4 s, over at 64 T1.
        {CRetransManager::e_rt_prack,
         500,
         {0, 500, 1500, 3500, 7500, 11500, 15500, 19500, 23500, 27500, 31500},
         32000},
    };
    for (const auto& c : cases) {
        const ScheduleRun run = Drive(c.kind, c.t1, 200000);
        EXPECT_EQ(run.sends, c.sends) << "kind " << c.kind << " T1 " << c.t1;
        EXPECT_EQ(run.exhaustedAt, c.exhaustedAt) << "kind " << c.kind << " T1 " << c.t1;
    }
}

TEST(CRetransManager, KindsThatAreNotKept) {
    ManualSipClock clock;
    CRetransManager m(clock);
    for (int kind : {0, 1, 2, 5, 10, 12, 14, 18}) {
        EXPECT_FALSE(m.Add(kind, "c", 1, "X", "x", {}, 0)) << kind;
    }
    EXPECT_EQ(m.Size(), 0u);
}

TEST(CRetransManager, MatchesOnCallIdCSeqAndMethod) {
    ManualSipClock clock;
    CRetransManager m(clock);
    m.Add(CRetransManager::e_rt_invite, "call-1", 1, "INVITE", "i", {}, 1112);
    m.Add(CRetransManager::e_rt_bye, "call-1", 2, "BYE", "b", {}, 1112);
    m.Add(CRetransManager::e_rt_register, "reg-1", 5, "REGISTER", "r", {}, 1113);
    m.Add(CRetransManager::e_rt_ok_to_invite, "call-2", 7, "INVITE", "ok", {}, 1114);
    m.Add(CRetransManager::e_rt_info, "call-1", 3, "INFO", "info", {}, 1112);

    // A late answer to another transaction of the same call retires nothing.
    EXPECT_EQ(m.AcknowledgeResponse("call-1", 9, "INVITE", 200), 0);
    EXPECT_EQ(m.AcknowledgeResponse("call-1", 2, "INVITE", 200), 0);
    // A provisional answer ends INVITE retransmission but not a BYE's.
    EXPECT_EQ(m.AcknowledgeResponse("call-1", 2, "BYE", 100), 0);
    EXPECT_EQ(m.AcknowledgeResponse("call-1", 1, "INVITE", 100), 1);
    // Any final answer ends a non-INVITE request, errors included.
    EXPECT_EQ(m.AcknowledgeResponse("reg-1", 5, "REGISTER", 401), 1);
    EXPECT_EQ(m.AcknowledgeResponse("call-1", 3, "INFO", 500), 1);
    // An ACK of another Call-ID leaves our 200 in place; the right one retires it.
    EXPECT_EQ(m.AcknowledgeAck("call-9", 7), 0);
    EXPECT_EQ(m.AcknowledgeAck("call-2", 6), 0);
    EXPECT_EQ(m.AcknowledgeAck("call-2", 7), 1);
    // Responses never retire our responses.
    EXPECT_EQ(m.AcknowledgeResponse("call-2", 7, "INVITE", 200), 0);
    ASSERT_EQ(m.Size(), 1u);
    EXPECT_EQ(m.Entries().front().method, "BYE");
    EXPECT_EQ(m.RemoveCallId("call-1"), 1);
    EXPECT_EQ(m.Size(), 0u);
}

TEST(CRetransManager, ResendsKeepTheirDestinationAndCatchUp) {
    ManualSipClock clock;
    CRetransManager m(clock, 500);
    int added = 0;
    m.SetOnAdded([&] { ++added; });
    EXPECT_EQ(m.MsUntilNextDue(), -1);  // nothing to wait for
    const SipAddress peer{0x7f000002, 5070};
    m.Add(CRetransManager::e_rt_bye, "c", 2, "BYE", "BYE ...", peer, 1112);
    m.Add(12, "c", 2, "ACK", "ACK ...", peer, 1112);  // an ACK is never kept
    EXPECT_EQ(added, 1);
    EXPECT_EQ(m.NextDueMs(), 500);
    clock.Advance(200);
    EXPECT_EQ(m.MsUntilNextDue(), 300);
    clock.Advance(-200);
    std::vector<SipAddress> dests;
    clock.Advance(3600);  // a stalled thread: every due send goes out, none is skipped
    auto gone = m.Poll([&](const CRetransManager::Entry& e) { dests.push_back(e.destination); });
    EXPECT_TRUE(gone.empty());
    ASSERT_EQ(dests.size(), 3u);  // due at 500, 1500, 3500
    EXPECT_EQ(dests[0], peer);
    EXPECT_EQ(m.MsUntilNextDue(), 3500 + 4000 - 3600);
}

}  // namespace
