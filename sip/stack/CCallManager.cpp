// Call line look-ups.
#include "sip/stack/CCallManager.h"

#include "sip/stack/CallLineIds.h"

// The line is appended as a copy, so the returned reference points at the list's own node value,
// found at the last position (Count). Nodes are allocated one by one, so the reference stays valid
// until that line is removed.
CCallLine& CCallManager::Create(const std::string& callId) {
    CCallLine line;
    line.lineId = CallLineIds::Next();
    line.callId = callId;
    lines_.Append(line);
    return *lines_.At(lines_.Count());
}

// Find gives a 1-based position, or 0 when nothing matches, which becomes nullptr here.
CCallLine* CCallManager::Find(int lineId) {
    const int pos = lines_.Find([&](const CCallLine& l) { return l.lineId == lineId; });
    return pos ? lines_.At(pos) : nullptr;
}

CCallLine* CCallManager::FindByCallId(const std::string& callId) {
    const int pos = lines_.Find([&](const CCallLine& l) { return l.callId == callId; });
    return pos ? lines_.At(pos) : nullptr;
}

// With no match Find returns 0, which RemoveAt rejects, so an unknown id returns false and leaves
// the list unchanged; only the first match is removed.
bool CCallManager::Remove(int lineId) {
    return lines_.RemoveAt(lines_.Find([&](const CCallLine& l) { return l.lineId == lineId; }));
}

bool CCallManager::RemoveByCallId(const std::string& callId) {
    return lines_.RemoveAt(lines_.Find([&](const CCallLine& l) { return l.callId == callId; }));
}

int CCallManager::GetLineState(int lineId) {
    const CCallLine* l = Find(lineId);
    return l ? l->state : -1;
}

// Stops at the first line in list order; 0 means none, which is how AnyInState and FirstTalking
// report absence.
int CCallManager::FindLineInState(int state) {
    int id = 0;
    lines_.Find([&](const CCallLine& l) {
        if (l.state == state) {
            id = l.lineId;
            return true;
        }
        return false;
    });
    return id;
}

// Register lines count here too; only idle lines and the excepted id are skipped.
bool CCallManager::AnyActive(int exceptLineId) {
    return lines_.Find([&](const CCallLine& l) {
        return l.state != CCallLine::e_idle && l.lineId != exceptLineId;
    }) != 0;
}

// Register lines and lines that only wait for the ACK of a final answer (forwarded, error answer)
// do not count as a call.
bool CCallManager::AnyCall(int exceptLineId) {
    return lines_.Find([&](const CCallLine& l) {
        return l.lineId != exceptLineId && !l.isRegister && l.state != CCallLine::e_idle &&
               l.state != CCallLine::e_forwarded && l.state != CCallLine::e_wait_error_ack;
    }) != 0;
}

bool CCallManager::AnyInState(int state) {
    return FindLineInState(state) != 0;
}

bool CCallManager::AnyTalking() {
    return lines_.Find([](const CCallLine& l) { return CCallLine::IsTalking(l.state); }) != 0;
}

// Counts only the five IsBusy states, so e_talking_401/407, which AnyTalking treats as talking,
// are not busy here.
int CCallManager::CountBusy() {
    int n = 0;
    lines_.ForEach([&](const CCallLine& l) { n += CCallLine::IsBusy(l.state) ? 1 : 0; });
    return n;
}

int CCallManager::FirstTalking() {
    return FindLineInState(CCallLine::e_talking);
}

int CCallManager::FirstActive() {
    int id = 0;
    lines_.Find([&](const CCallLine& l) {
        if (l.state != CCallLine::e_idle) {
            id = l.lineId;
            return true;
        }
        return false;
    });
    return id;
}

// One text line per call line, "state Call-ID", in list order; empty with no lines.
std::string CCallManager::DumpLineStates() {
    std::string out;
    lines_.ForEach([&](const CCallLine& l) {
        out += CCallLine::StateName(l.state);
        out += " ";
        out += l.callId;
        out += "\n";
    });
    return out;
}
