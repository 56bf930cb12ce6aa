// The steady clock in milliseconds.
#include "sip/stack/SipClock.h"

#include <chrono>

// Milliseconds since the steady clock's epoch; only differences between readings are meaningful.
std::int64_t SteadySipClock::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
