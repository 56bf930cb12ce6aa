// The RFC 3489 NAT classification (tests I, I(2), II, III and hairpin) over a StunTransport.
//
//   open P, P+1 --fail--> 1
//        |
//   round: wait (0 ms first, then 150 ms) --error--> 1
//        |  answers: match the full transaction id and the expected source, set flags
//        |  time-out: count++, resend every unanswered test
//        v  (test I's first answer resets the count)
//   count > 6, every test answered (or refused), or the hard round / time limit --> classify
#pragma once

#include <chrono>
#include <cstdint>

#include "stun/StunMessage.h"
#include "stun/StunTransport.h"

// NAT type codes (RFC 3489 section 10.1).
enum StunNatTypeCode : int {
    kStunTypeUnknown = 0,
    kStunTypeFailure = 1,
    kStunTypeOpen = 2,
    kStunTypeBlocked = 3,
    kStunTypeFullCone = 4,
    kStunTypeRestrictedCone = 5,
    kStunTypePortRestrictedCone = 6,
    kStunTypeSymmetric = 7,
    kStunTypeSymmetricFirewall = 8,
};

struct StunNatResult {
    int type = kStunTypeUnknown;
    bool preservesPort = false;
    bool hairpin = false;
    StunAddress mapped;  // from test I; zero when it was not answered
};

struct StunTiming {
    std::chrono::milliseconds roundWait{150};
    std::chrono::milliseconds pauseAfterSend{10};
    int maxRounds = 40;                        // all rounds, silent or not
    std::chrono::milliseconds deadline{5000};  // wall-clock bound of one classification
};

// Classifies the NAT between local port `localPort` (and localPort + 1) and the server.
StunNatResult RunStunNatType(StunTransport& transport, const StunAddress& server, uint16_t localPort,
                             const StunTiming& timing = {});

// Over real sockets; a port of 0 takes RandomPort. `mapped` is in/out as the caller's record.
int StunNatType(const StunAddress& server, uint16_t localPort, bool& preservesPort, bool& hairpin,
                StunAddress& mapped);
