// One call (one dialog) of the user agent: our INVITE and its answers, an INVITE we received and
// our answers, CANCEL, BYE, re-INVITE, UPDATE, INFO and PRACK within the call, and what a peer's
// SDP does once the media side took it.
//
// The call's state is its line (CCallLine, kept by CCallManager; its state machine is drawn
// there); a session is that line with the behaviour of the call, made by SipCallSessions for one
// operation. A step that waits for the media side names the call by its line id and finds it
// again afterwards: the call may have ended meanwhile. Used under SIP_Control's lock.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "sip/message/CSipMessage.h"
#include "sip/stack/CCallLine.h"
#include "sip/stack/CRetransManager.h"
#include "sip/stack/SipDialogRequests.h"

class SipCallSessions;
class SipStackContext;

class SipCallSession {
public:
    SipCallSession(SipCallSessions& sessions, SipStackContext& context, CCallLine& line)
        : sessions_(sessions), ctx_(context), line_(line) {}

    int LineId() const { return line_.lineId; }
    CCallLine& Line() { return line_; }

    // The call's requests, built from its line.
    SipDialogRequests Requests() { return SipDialogRequests(ctx_, line_); }
    // A re-INVITE with our SDP in this direction (ISipMedia::e_sendonly, e_sendrecv); only while
    // talking. The call becomes the current line.
    int SendReInvite(int audioDirection);

    // Commands.
    void HangUp(int statusCode);
    // The INVITE we are ringing for is answered with 200 and our SDP.
    bool Answer();
    int Forward(const std::string& number);
    int Hold(bool hold);
    // BYE, the failure reported with this code, the line released.
    void EndWithBye(int code);

    // Received, for this call. sdp: the message's SDP, or null; datagram: the message as received.
    void OnResponse(CSipMessage& m, const std::string* sdp, std::string_view datagram);
    // A new INVITE (kept in the line) from the server while no other call is under way.
    void OnNewInvite(const std::string* sdp);
    // The new INVITE is answered with this final error and its ACK awaited.
    void RefuseInvite(int status);
    // An INVITE of this call again: a retransmission, or a re-INVITE.
    void OnInviteAgain(CSipMessage& m, const std::string* sdp);
    void OnAck(const CSipMessage& m, const std::string* sdp);
    void OnCancel(const CSipMessage& m);
    void OnBye(const CSipMessage& m);
    void OnInfo(const CSipMessage& m, const std::string* sdp);
    void OnUpdate(const CSipMessage& m, const std::string* sdp);
    void OnExhausted(const CRetransManager::Entry& e);

private:
    // Runs `then` once the media side has the SDP (at once without one), with this call's
    // session, or null when the call ended meanwhile.
    void AfterRemoteSdp(const std::string* sdp, bool isAnswer, bool offerer,
                        std::function<void(SipCallSession* session, int result)> then);
    // A peer's answer SDP to our offer: the event goes out when the media side accepts it.
    void AfterAnswerAccepted(const std::string* sdp, int eventType);
    void OnInviteResponse(CSipMessage& m, const std::string* sdp, std::string_view datagram);
    void OnReInvite(CSipMessage& m, const std::string* sdp);
    // INFO and UPDATE: 481 outside a live call; once the media took the offer, 200 (with our
    // SDP when answerWithSdp) and the event, or 488 when it refused.
    void AnswerOffer(const CSipMessage& m, const std::string* sdp, bool offerer, bool answerWithSdp,
                     int eventType);
    // The rest of a new INVITE once the media answered its SDP (0 without one): 488, or 180.
    void AnswerNewInvite(int mediaResult);
    // A 401 or 407 to our INVITE: keeps its challenge when it may be answered (false: the call
    // fails).
    bool TakeChallenge(CSipMessage& m);
    // The peer's tag, target and route set from an answer to our INVITE.
    void TakeDialogFrom(const CSipMessage& m);
    int SendResponse(const CSipMessage& request, int status, bool withSdp, int retransKind = 0);

    SipCallSessions& sessions_;
    SipStackContext& ctx_;
    CCallLine& line_;
};
