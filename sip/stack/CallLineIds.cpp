// Process-wide call line id counter.
#include "sip/stack/CallLineIds.h"

#include <atomic>

namespace CallLineIds {

namespace {
std::atomic<int> g_counter{kFirst - 1};
}

int Next() {
    int current = g_counter.load();
    int next = 0;
    do {
        // After 32767 the counter wraps to 1112; the compare-exchange retries when another thread
        // moved the counter first, so concurrent callers get successive ids.
        next = current >= kLast ? kFirst : current + 1;
    } while (!g_counter.compare_exchange_weak(current, next));
    return next;
}

}  // namespace CallLineIds
