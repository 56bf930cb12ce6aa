// NAT classification against the scripted in-memory NAT and server, one case per NAT type,
// plus answers that must not be believed.
#include <gtest/gtest.h>

#include "stun/StunNatType.h"
#include "tests/stun/FakeNat.h"

namespace {

struct NatCase {
    const char* name;
    FakeNatConfig config;
    int expectedType;
    bool expectHairpin;
};

class StunNatTypeTable : public ::testing::TestWithParam<NatCase> {};

TEST_P(StunNatTypeTable, Classifies) {
    const NatCase& c = GetParam();
    FakeNat nat(c.config);
    const StunNatResult r = RunStunNatType(nat, FakeNat::kServer, 20000);
    EXPECT_EQ(r.type, c.expectedType);
    EXPECT_EQ(r.hairpin, c.expectHairpin);
    if (c.expectedType != kStunTypeBlocked && c.expectedType != kStunTypeFailure) {
        EXPECT_NE(r.mapped.ip, 0u);
    } else {
        EXPECT_EQ(r.mapped.ip, 0u);
    }
    EXPECT_LT(nat.sent(), 60) << "requests must stay bounded";
}

FakeNatConfig Nat(NatKind kind, bool hairpin = false) {
    FakeNatConfig c;
    c.kind = kind;
    c.hairpin = hairpin;
    return c;
}

FakeNatConfig Faulty(bool FakeNatConfig::*flag) {
    FakeNatConfig c = Nat(NatKind::FullCone);
    c.*flag = true;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    AllTypes, StunNatTypeTable,
    ::testing::Values(
        NatCase{"open", Nat(NatKind::Open), kStunTypeOpen, true},
        NatCase{"full_cone", Nat(NatKind::FullCone), kStunTypeFullCone, false},
        NatCase{"full_cone_hairpin", Nat(NatKind::FullCone, true), kStunTypeFullCone, true},
        NatCase{"restricted", Nat(NatKind::Restricted), kStunTypeRestrictedCone, false},
        NatCase{"port_restricted", Nat(NatKind::PortRestricted, true), kStunTypePortRestrictedCone, true},
        NatCase{"symmetric", Nat(NatKind::Symmetric), kStunTypeSymmetric, false},
        NatCase{"symmetric_firewall", Nat(NatKind::SymmetricFirewall), kStunTypeSymmetricFirewall, true},
        NatCase{"blocked", Nat(NatKind::Blocked), kStunTypeBlocked, false},
        NatCase{"socket_failure", Faulty(&FakeNatConfig::failSecondSocket), kStunTypeFailure, false},
        // Answers with 15 of 16 id bytes right, or from a stranger, are not ours.
        NatCase{"corrupt_transaction_id", Faulty(&FakeNatConfig::corruptId), kStunTypeBlocked, false},
        NatCase{"wrong_source", Faulty(&FakeNatConfig::wrongSource), kStunTypeBlocked, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(StunNatType, PortPreservationIsReported) {
    FakeNatConfig c = Nat(NatKind::FullCone);
    c.preservePort = true;
    FakeNat preserving(c);
    EXPECT_TRUE(RunStunNatType(preserving, FakeNat::kServer, 20000).preservesPort);
    FakeNat translating(Nat(NatKind::FullCone));
    const StunNatResult r = RunStunNatType(translating, FakeNat::kServer, 20000);
    EXPECT_FALSE(r.preservesPort);
    EXPECT_EQ(r.mapped.ip, FakeNat::kPublicIp);
}

// A server of today: a Binding Response with XOR-MAPPED-ADDRESS only, and error 420 for the
// CHANGE-REQUEST it does not know. The mapping still comes through (test I is asked again
// without the attribute), and every refused test ends at its first error instead of being
// sent again until the rounds run out.
TEST(StunNatType, ModernServerGivesTheXorMappedAddressAndErrorsEndTheirTests) {
    FakeNatConfig c = Nat(NatKind::FullCone);
    c.modernServer = true;
    FakeNat nat(c);
    const StunNatResult r = RunStunNatType(nat, FakeNat::kServer, 20000);
    EXPECT_EQ(r.mapped.ip, FakeNat::kPublicIp);
    EXPECT_NE(r.mapped.port, 0);
    EXPECT_EQ(r.type, kStunTypePortRestrictedCone) << "tests II and III were refused, not answered";
    ASSERT_FALSE(nat.requestsPerId().empty());
    for (const auto& [id, count] : nat.requestsPerId()) {
        EXPECT_EQ(count, 1) << "transaction of test " << int(id[0]) << " was sent again after its answer";
    }
}

// The silent rounds wait for tests still unanswered: once every test has its answer (or its
// error) the classification is complete and ends without them; while one is missing, all of
// them are still waited (7 rounds of 150 ms after the last answer).
TEST(StunNatType, SilentRoundsAreWaitedOnlyWhileATestIsUnanswered) {
    const StunTiming timing;
    const auto allRounds = 7 * timing.roundWait;
    const struct {
        const char* name;
        FakeNatConfig config;
        bool everyTestAnswered;
    } cases[] = {
        {"open, hairpin", Nat(NatKind::Open), true},
        {"full cone, hairpin", Nat(NatKind::FullCone, true), true},
        {"full cone, no hairpin", Nat(NatKind::FullCone), false},
        {"port restricted, hairpin", Nat(NatKind::PortRestricted, true), false},
        {"symmetric", Nat(NatKind::Symmetric), false},
        {"blocked", Nat(NatKind::Blocked), false},
    };
    for (const auto& c : cases) {
        FakeNat nat(c.config);
        const StunNatResult r = RunStunNatType(nat, FakeNat::kServer, 20000, timing);
        if (c.everyTestAnswered) {
            EXPECT_LT(nat.silentWait(), 2 * timing.roundWait) << c.name;
            EXPECT_TRUE(r.hairpin) << c.name;
        } else {
            EXPECT_GE(nat.silentWait(), allRounds - timing.roundWait) << c.name;
        }
    }
}

}  // namespace
