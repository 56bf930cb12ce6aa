// Retransmission of SIP over UDP: each kept request or final response is resent on a schedule
// built from T1 until a matching message arrives or its sends run out.
//
// Entry life:
//
//   Add ──> [waiting] ──due──> resend, next interval ──> [waiting] ...
//              │                                             │
//              │ matching response / ACK                     │ sends used up (or the RFC
//              v                                             v  transaction time has passed)
//          retired (silently)                      exhausted: returned by Poll()
//
// Schedules (T1 from the settings, default 1000 ms):
//   kind                           max sends  intervals
//   3/4 final response to INVITE   11         T1, 2T1, 4T1, then 8T1
//   7   INVITE, re-INVITE          7          T1, 2T1, 4T1, 8T1, 16T1, 32T1
//   8/9/13 CANCEL, BYE, INFO       11         T1, 2T1, 4T1, then 8T1
//   11  REGISTER                   4          T1, 2T1, 4T1
//   16/17 SUBSCRIBE, NOTIFY        7          T1 each
//   6/15 UPDATE, PRACK             RFC 3261 timer E/F: T1 doubling up to T2 = 4 s, until 64 T1
// An entry whose sends are used up is exhausted 100 ms (kTickMs) after its last send; an RFC
// timer F entry at 64 T1 after its first send. Nothing ticks: the owner's thread sleeps until
// NextDueMs(), and is told by the added-entry hook when an entry may be due sooner.
//
// Matching compares Call-ID, CSeq number and CSeq method, so a late response of one
// transaction never retires another's entry. INVITE entries retire on any response; other
// requests on a final response; final responses to an INVITE on the ACK with the same CSeq.
//
// Not thread-safe by itself: the user agent calls it under its own lock.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "sip/stack/SipAddress.h"
#include "sip/stack/SipClock.h"

class CRetransManager {
public:
    enum Kind {
        e_rt_ok_to_invite = 3,     // our 200 to an INVITE
        e_rt_error_to_invite = 4,  // our final response >= 300 to an INVITE
        e_rt_update = 6,
        e_rt_invite = 7,
        e_rt_cancel = 8,
        e_rt_bye = 9,
        e_rt_register = 11,
        e_rt_info = 13,
        e_rt_prack = 15,
        e_rt_subscribe = 16,
        e_rt_notify = 17,
    };
    // How long after its last send an entry that ran out of sends is exhausted.
    static constexpr int kTickMs = 100;
    // Our error answers to INVITEs are kept only while fewer entries than this wait: a flood of
    // refused INVITEs is answered once each and resends nothing.
    static constexpr size_t kMaxEntriesForErrorAnswers = 64;
    static constexpr int kT2Ms = 4000;

    struct Entry {
        int kind = 0;
        std::string callId;  // header value, trimmed
        int cseq = 0;
        std::string method;  // CSeq method, upper case
        std::string text;    // the datagram as first sent (before scrambling)
        SipAddress destination;
        int lineId = 0;
        int sends = 1;
        int maxSends = 0;  // 0: bounded by time (RFC timer F) instead
        std::int64_t intervalMs = 0;
        std::int64_t firstSentMs = 0;
        std::int64_t nextDueMs = 0;
        std::int64_t deadlineMs = 0;  // exhausted from then on
    };

    explicit CRetransManager(const ISipClock& clock, int t1Ms = 1000);

    void SetT1(int t1Ms) { t1_ = t1Ms > 0 ? t1Ms : 1000; }
    // Called (under the caller's lock) after every entry that Add made.
    void SetOnAdded(std::function<void()> onAdded) { onAdded_ = std::move(onAdded); }
    int T1() const { return t1_; }
    static bool IsKept(int kind);

    // Call right after the first send. Kinds that are not kept are ignored (false).
    bool Add(int kind, const std::string& callId, int cseq, const std::string& method, std::string text,
             const SipAddress& destination, int lineId);
    // A received response to one of our requests. Returns how many entries it retired.
    int AcknowledgeResponse(const std::string& callId, int cseq, const std::string& method, int status);
    // A received ACK for one of our final responses to an INVITE.
    int AcknowledgeAck(const std::string& callId, int cseq);
    // Drops every entry of the Call-ID (the dialog is gone). Returns how many.
    int RemoveCallId(const std::string& callId);

    // Resends what is due (through resend) and returns the entries that ran out, now removed.
    std::vector<Entry> Poll(const std::function<void(const Entry&)>& resend);
    // The time the next entry wants attention, or -1 with no entries.
    std::int64_t NextDueMs() const;
    // How long from now until then: 0 when overdue, -1 with no entries.
    std::int64_t MsUntilNextDue() const;

    size_t Size() const { return entries_.size(); }
    const std::list<Entry>& Entries() const { return entries_; }

private:
    void Schedule(Entry& e);

    const ISipClock& clock_;
    int t1_;
    std::list<Entry> entries_;
    std::function<void()> onAdded_;
};
