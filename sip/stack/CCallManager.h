// The call lines, kept in the program's list template, found by id or by Call-ID.
// Not thread-safe by itself: SIP_Control uses it under its lock.
#pragma once

#include <string>

#include "sip/stack/CCallLine.h"
#include "sip/stack/CMyChain.h"

class CCallManager {
public:
    // A new line with the next line id.
    CCallLine& Create(const std::string& callId);
    CCallLine* Find(int lineId);
    CCallLine* FindByCallId(const std::string& callId);
    bool Remove(int lineId);
    bool RemoveByCallId(const std::string& callId);
    int Count() const { return lines_.Count(); }

    int GetLineState(int lineId);    // -1 when the line does not exist
    int FindLineInState(int state);  // id, or 0
    bool AnyActive(int exceptLineId = 0);
    // A call in progress: any line of a call that is not idle and not just waiting for the ACK
    // of a final answer (forwarded, rejected).
    bool AnyCall(int exceptLineId = 0);
    bool AnyInState(int state);
    bool AnyTalking();
    int CountBusy();
    int FirstTalking();  // id of the first line in e_talking, or 0
    int FirstActive();   // id of the first line not idle, or 0
    std::string DumpLineStates();

    template <typename F>
    void ForEach(F&& f) {
        lines_.ForEach(f);
    }

private:
    CMyChain<CCallLine> lines_;
};
