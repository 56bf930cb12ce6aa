// Retransmission schedules and matching.
#include "sip/stack/CRetransManager.h"

#include <algorithm>

namespace {

// UPDATE and PRACK follow RFC timers E/F: the interval is capped at T2 and the entry ends at a 64
// T1 deadline, not after a send count.
bool IsRfcTimerE(int kind) {
    return kind == CRetransManager::e_rt_update || kind == CRetransManager::e_rt_prack;
}

// 0 means no count limit; Schedule only checks counts when maxSends > 0.
int MaxSends(int kind) {
    switch (kind) {
        case CRetransManager::e_rt_ok_to_invite:
        case CRetransManager::e_rt_error_to_invite:
        case CRetransManager::e_rt_cancel:
        case CRetransManager::e_rt_bye:
            return 11;
        case CRetransManager::e_rt_invite:
        case CRetransManager::e_rt_info:
        case CRetransManager::e_rt_subscribe:
        case CRetransManager::e_rt_notify:
            return 7;
        case CRetransManager::e_rt_register:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

// A T1 of zero or less falls back to 1000 ms, as in SetT1.
CRetransManager::CRetransManager(const ISipClock& clock, int t1Ms)
    : clock_(clock), t1_(t1Ms > 0 ? t1Ms : 1000) {}

bool CRetransManager::IsKept(int kind) {
    switch (kind) {
        case e_rt_ok_to_invite:
        case e_rt_error_to_invite:
        case e_rt_update:
        case e_rt_invite:
        case e_rt_cancel:
        case e_rt_bye:
        case e_rt_register:
        case e_rt_info:
        case e_rt_prack:
        case e_rt_subscribe:
        case e_rt_notify:
            return true;
        default:
            return false;
    }
}

// Refuses unkept kinds, and error answers to INVITEs once 64 entries wait. The entry counts the
// first send as already done, so its first resend is due T1 later. Count-bounded kinds get
// deadline -1 until their sends run out. The hook runs after the entry is queued, so a woken owner
// thread sees it.
bool CRetransManager::Add(int kind, const std::string& callId, int cseq, const std::string& method,
                          std::string text, const SipAddress& destination, int lineId) {
    if (!IsKept(kind) || (kind == e_rt_error_to_invite && entries_.size() >= kMaxEntriesForErrorAnswers)) {
        return false;
    }
    Entry e;
    e.kind = kind;
    e.callId = callId;
    e.cseq = cseq;
    e.method = method;
    e.text = std::move(text);
    e.destination = destination;
    e.lineId = lineId;
    e.sends = 1;
    e.maxSends = MaxSends(kind);
    e.firstSentMs = clock_.NowMs();
    e.intervalMs = t1_;
    e.nextDueMs = e.firstSentMs + t1_;
    // With T1 1000 an UPDATE or PRACK is exhausted 64000 ms after its first send.
    e.deadlineMs = IsRfcTimerE(kind) ? e.firstSentMs + 64LL * t1_ : -1;
    entries_.push_back(std::move(e));
    if (onAdded_) {
        onAdded_();
    }
    return true;
}

// After the n-th send (n = e.sends), when is the next one.
void CRetransManager::Schedule(Entry& e) {
    // The next time is based on the due time just served, not the clock, so catch-up sends in Poll
    // keep the planned spacing.
    const std::int64_t now = e.nextDueMs;
    std::int64_t factor = 1;
    switch (e.kind) {
        case e_rt_invite:
            // sends is already counted for this resend: with T1 1000 an INVITE sent at 0 is resent
            // at 1000, 3000 and 7000, and so on up to the seventh send.
            factor = std::int64_t{1} << std::min(e.sends - 1, 5);  // 2, 4, 8, 16, 32
            break;
        case e_rt_subscribe:
        case e_rt_notify:
            factor = 1;
            break;
        case e_rt_update:
        case e_rt_prack:
            factor = std::int64_t{1} << std::min(e.sends - 1, 20);
            break;
        default:
            factor = std::int64_t{1} << std::min(e.sends - 1, 3);  // 2, 4, then 8
            break;
    }
    e.intervalMs = t1_ * factor;
    if (IsRfcTimerE(e.kind)) {
        // With T1 500 the intervals run 1000, 2000, 4000, then stay at 4000.
        e.intervalMs = std::min<std::int64_t>(e.intervalMs, kT2Ms);
    }
    e.nextDueMs = now + e.intervalMs;
    // Once the count is used up no further resend is scheduled: the entry comes due again 100 ms
    // later only to be exhausted. For REGISTER with T1 1000: sends at 0, 1000, 3000 and 7000, then
    // exhausted at 7100.
    if (e.maxSends > 0 && e.sends >= e.maxSends) {
        e.deadlineMs = now + kTickMs;
        e.nextDueMs = e.deadlineMs;
    }
}

// Our final responses to an INVITE are never retired here, only by AcknowledgeAck. A 180 with a
// matching Call-ID, CSeq and INVITE retires the INVITE entry, while a 180 matching a BYE leaves it
// waiting.
int CRetransManager::AcknowledgeResponse(const std::string& callId, int cseq, const std::string& method,
                                         int status) {
    const auto before = entries_.size();
    entries_.remove_if([&](const Entry& e) {
        if (e.kind == e_rt_ok_to_invite || e.kind == e_rt_error_to_invite) {
            return false;
        }
        if (e.callId != callId || e.cseq != cseq || e.method != method) {
            return false;
        }
        // A provisional answer ends INVITE retransmission (RFC 3261 17.1.1.2); other requests
        // wait for a final answer.
        return e.kind == e_rt_invite ? status >= 100 : status >= 200;
    });
    return static_cast<int>(before - entries_.size());
}

// The method is not compared: an ACK with the Call-ID and CSeq number retires both a 200 and an
// error answer entry.
int CRetransManager::AcknowledgeAck(const std::string& callId, int cseq) {
    const auto before = entries_.size();
    entries_.remove_if([&](const Entry& e) {
        return (e.kind == e_rt_ok_to_invite || e.kind == e_rt_error_to_invite) && e.callId == callId &&
               e.cseq == cseq;
    });
    return static_cast<int>(before - entries_.size());
}

// Removes entries of every kind, requests and our responses alike.
int CRetransManager::RemoveCallId(const std::string& callId) {
    const auto before = entries_.size();
    entries_.remove_if([&](const Entry& e) { return e.callId == callId; });
    return static_cast<int>(before - entries_.size());
}

// Each entry is resent while due, up to 64 times per call; once its deadline has passed it is
// moved out and returned instead. Kept entries stay in order. An empty resend still advances the
// sends count and schedule.
std::vector<CRetransManager::Entry> CRetransManager::Poll(const std::function<void(const Entry&)>& resend) {
    std::vector<Entry> exhausted;
    const std::int64_t now = clock_.NowMs();
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& e = *it;
        bool done = false;
        // Catch up when the clock jumped over several due times (a stalled thread).
        for (int guard = 0; guard < 64 && !done; ++guard) {
            // The deadline is checked before the due time, so an entry at its deadline is never
            // resent again.
            if (e.deadlineMs >= 0 && now >= e.deadlineMs) {
                done = true;
                break;
            }
            if (now < e.nextDueMs) {
                break;
            }
            ++e.sends;
            if (resend) {
                resend(e);
            }
            Schedule(e);
            // Keeps timer E entries from planning past 64 T1: for UPDATE with T1 1000, the send at
            // 63000 would plan 67000, which is clamped to 64000, where Poll exhausts it.
            if (e.deadlineMs >= 0 && e.nextDueMs > e.deadlineMs) {
                e.nextDueMs = e.deadlineMs;
            }
        }
        if (done) {
            exhausted.push_back(std::move(e));
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    return exhausted;
}

// The earliest, across all entries, of each entry's next due time or its deadline when that comes
// sooner; -1 when empty.
std::int64_t CRetransManager::NextDueMs() const {
    std::int64_t next = -1;
    for (const auto& e : entries_) {
        std::int64_t due = e.nextDueMs;
        if (e.deadlineMs >= 0) {
            due = std::min(due, e.deadlineMs);
        }
        if (next < 0 || due < next) {
            next = due;
        }
    }
    return next;
}

// Overdue becomes 0, so a caller waiting on it polls at once instead of waiting a negative time.
std::int64_t CRetransManager::MsUntilNextDue() const {
    const std::int64_t next = NextDueMs();
    return next < 0 ? -1 : std::max<std::int64_t>(0, next - clock_.NowMs());
}
