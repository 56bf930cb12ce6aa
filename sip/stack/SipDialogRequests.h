// The requests of one dialog, built from its call line and sent to the explicit peer or the
// server: our INVITE (again after a challenge or a redirect) and what repeats its transaction
// (CANCEL, the ACK of an error answer), and the requests within the dialog (ACK of a 2xx, BYE,
// PRACK, INFO, re-INVITE), with the line's Request-URI, tags, CSeq and route set.
#pragma once

#include <string>

#include "sip/message/CSipMessage.h"
#include "sip/stack/CCallLine.h"
#include "sip/stack/SipDigest.h"

class SipStackContext;

class SipDialogRequests {
public:
    SipDialogRequests(SipStackContext& context, CCallLine& line) : ctx_(context), line_(line) {}

    // The line's INVITE with the SDP it keeps, a fresh branch, and an answer to each challenge
    // the line took.
    int SendInvite();
    // A re-INVITE with this SDP; the line waits for its answer.
    int SendReInvite(const std::string& sdp);
    // methodKind: SipMsgKind of the request; rack: the RAck of a PRACK.
    int SendInDialog(int methodKind, int retransKind, const std::string& rack = {});
    int SendCancel();
    int SendAckFor2xx(int cseq);
    int SendAckForError(const CSipMessage& response);

private:
    void RequestBase(CSipMessage& m, int methodKind, int cseq);

    SipStackContext& ctx_;
    CCallLine& line_;
};
