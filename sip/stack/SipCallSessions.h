// The user agent's calls: starts them, takes new INVITEs, finds the call a message or command is
// for, and keeps what spans calls (the offerer flag, the INVITE CSeq counter, a line switch
// between a held call and another one). Used under SIP_Control's lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sip/message/CSipMessage.h"
#include "sip/stack/CRetransManager.h"
#include "sip/stack/SipAddress.h"
#include "sip/stack/SipCallSession.h"

class SipRegistrationClient;
class SipStackContext;

class SipCallSessions {
public:
    // Past this many call lines a new INVITE is refused without keeping a line or a resend for
    // it: a flood of INVITEs costs one answer each and no memory.
    static constexpr int kMaxLines = 32;

    // Calls are placed only while the registration client says our binding stands.
    SipCallSessions(SipStackContext& context, const SipRegistrationClient& registration)
        : ctx_(context), registration_(registration) {}

    // The call on this line (an id that means the current line is resolved); none for a line
    // that is gone. A message for a REGISTER transaction's line gets a session too, and each
    // handler decides what that line may do (most answer 481 or do nothing).
    std::optional<SipCallSession> Find(int lineId);
    std::optional<SipCallSession> FindByCallId(const std::string& callId);

    // Commands; line ids may mean the current line.
    int StartCall();
    int HangUp(int statusCode, int lineId);
    int AcceptCall(int lineId);
    int SendCallForward(const std::string& number, int lineId);
    int HoldCall(bool hold, int lineId);
    int SwitchLine(int toLine, int heldLine);
    int UpdateCall();
    int SendInfo(int lineId);
    void ResetTargets();

    // Received: an INVITE (new call, repeated or re-INVITE) and a response to a call's request.
    void OnInvite(CSipMessage& m, const SipAddress& from, const std::string* sdp);
    void OnResponse(CSipMessage& m, const std::string* sdp, std::string_view datagram);

    bool Offerer() const { return offerer_; }
    // The CSeq of an INVITE sent again to a redirected target.
    int NextRedirectCSeq(int current) { return ++inviteCSeq_ > current ? inviteCSeq_ : current + 1; }

private:
    struct LineSwitch {
        int toLine = 0, heldLine = 0, resumeAtHangUp = 0;
    };
    int SendNewInvite();
    // The held line answered: the other line is resumed or answered.
    void ResumeSwitch();

    SipStackContext& ctx_;
    const SipRegistrationClient& registration_;
    int inviteCSeq_ = 1;
    bool offerer_ = false;
    LineSwitch switch_;
};
