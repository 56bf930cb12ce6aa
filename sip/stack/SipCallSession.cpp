// One call: the commands on it, its answers and the messages received for it.
#include "sip/stack/SipCallSession.h"

#include <algorithm>

#include "app/Log.h"
#include "sip/stack/CallLineIds.h"
#include "sip/stack/SipCallSessions.h"
#include "sip/stack/SipMessageAdapter.h"
#include "sip/stack/SipStackContext.h"

namespace {

// The remote target from the Contact of a received message; empty when it has none.
std::string TargetOf(const CSipMessage& m) {
    // The codec keeps a Contact's URI text, parameters included, once it has found a SIP URI.
    return m.HasA(e_hA_contact) ? m.contact.uri.text.Str() : std::string();
}

// Returns the Record-Route entries in the order the message lists them. Answers to our INVITE
// reverse them; an INVITE we received keeps them as they are.
std::vector<std::string> RecordRoutesOf(const CSipMessage& m) {
    return m.HasA(e_hA_record_route) ? m.recordRoute.Entries() : std::vector<std::string>();
}

}  // namespace

// The continuation captures the registry, the line id and `then`, not this session. When the media
// side answers, the call is looked up again by id, and `then` gets null if the line is gone.
void SipCallSession::AfterRemoteSdp(const std::string* sdp, bool isAnswer, bool offerer,
                                    std::function<void(SipCallSession* session, int result)> then) {
    ctx_.AfterRemoteSdp(sdp, isAnswer, offerer,
                        [&sessions = sessions_, id = line_.lineId, then = std::move(then)](int result) {
                            auto session = sessions.Find(id);
                            then(session ? &*session : nullptr, result);
                        });
}

// Both flags are true: the SDP answers an offer we made. When the media side refuses it (nonzero
// result), no event is sent and nothing else changes.
void SipCallSession::AfterAnswerAccepted(const std::string* sdp, int eventType) {
    AfterRemoteSdp(sdp, true, true, [&ctx = ctx_, id = line_.lineId, eventType](SipCallSession*, int result) {
        if (result == 0) {
            ctx.UpNotify(eventType, id, 0);
        }
    });
}

// ---------------------------------------------------------------- requests

int SipCallSession::SendReInvite(int audioDirection) {
    // Only plain e_talking may send a re-INVITE. e_talking_401, e_talking_407 and
    // e_talking_refused get -1 like any other state.
    if (line_.state != CCallLine::e_talking) {
        LogError("SendReinvite() failed. ", "line is not talking");
        return -1;
    }
    const std::string body = ctx_.LocalSdp(audioDirection);
    // Both the current and the previous line point at this call before the request goes out.
    ctx_.SetCurrentLine(line_.lineId);
    ctx_.previousLine = line_.lineId;
    return Requests().SendReInvite(body);
}

int SipCallSession::SendResponse(const CSipMessage& request, int status, bool withSdp, int retransKind) {
    return ctx_.SendResponse(request, status, &line_, withSdp, retransKind);
}

// ---------------------------------------------------------------- commands

void SipCallSession::HangUp(int statusCode) {
    // Kept in a local so that nothing reads line_ after RemoveLine.
    const int id = line_.lineId;
    switch (line_.state) {
        case CCallLine::e_wait_user:
            // We are ringing: the pending INVITE is refused, and a zero code becomes 603. For
            // example, HangUp(0) sends 603 and HangUp(486) sends 486.
            SendResponse(line_.receivedInvite, statusCode == 0 ? 603 : statusCode, false,
                         CRetransManager::e_rt_error_to_invite);
            ctx_.RemoveLine(id, false);
            break;
        case CCallLine::e_wait_ring:
        case CCallLine::e_wait_200:
            // Our INVITE is still unanswered. Only a CANCEL that was actually sent moves the line
            // to e_idle, where a late 2xx gets ACK and BYE in OnInviteResponse. If the CANCEL was
            // not sent, the line is left as it was.
            if (Requests().SendCancel() > 0) {
                line_.state = CCallLine::e_idle;
            }
            break;
        case CCallLine::e_wait_200ack:
        case CCallLine::e_talking:
        case CCallLine::e_talking_401:
        case CCallLine::e_talking_407:
            ctx_.retrans.AcknowledgeAck(line_.callId, line_.inviteCSeq);  // stop resending our 200
            Requests().SendInDialog(e_req_bye, CRetransManager::e_rt_bye);
            // The line stays, as e_idle, until OnResponse sees a final answer to the BYE or
            // OnExhausted gives up on it.
            line_.state = CCallLine::e_idle;
            break;
        case CCallLine::e_talking_refused:
            // After a refused re-INVITE the line is removed at once, without waiting for the BYE's
            // answer.
            Requests().SendInDialog(e_req_bye, CRetransManager::e_rt_bye);
            ctx_.RemoveLine(id, true);
            break;
        // Any state not listed, such as e_idle, e_forwarded or e_wait_error_ack, only removes the
        // line.
        default:
            ctx_.RemoveLine(id, true);
            break;
    }
}

bool SipCallSession::Answer() {
    // True only when the 200 was sent (positive result). The line then waits for the ACK, which
    // OnAck turns into e_talking; an ACK that never comes is handled in OnExhausted.
    if (SendResponse(line_.receivedInvite, 200, true, CRetransManager::e_rt_ok_to_invite) > 0) {
        line_.state = CCallLine::e_wait_200ack;
        return true;
    }
    return false;
}

int SipCallSession::Forward(const std::string& number) {
    // A 302 with the number passed to the context, resent like any error to an INVITE. Its ACK
    // removes the line from e_forwarded in OnAck. Returns 0 when sent, -1 otherwise.
    const int sent = ctx_.SendResponse(line_.receivedInvite, 302, &line_, false,
                                       CRetransManager::e_rt_error_to_invite, number);
    if (sent > 0) {
        line_.state = CCallLine::e_forwarded;
    }
    return sent > 0 ? 0 : -1;
}

int SipCallSession::Hold(bool hold) {
    // Hold sends our SDP as sendonly and resume as sendrecv. Any negative result from SendReInvite
    // becomes -1, including the not-talking refusal.
    return SendReInvite(hold ? ISipMedia::e_sendonly : ISipMedia::e_sendrecv) < 0 ? -1 : 0;
}

void SipCallSession::EndWithBye(int code) {
    const int id = line_.lineId;
    // The BYE is built from the line, so it goes out before RemoveLine. The failure event then
    // carries the code, for example 408 or 488.
    Requests().SendInDialog(e_req_bye, CRetransManager::e_rt_bye);
    ctx_.UpNotify(SNotifyMsg::e_call_fail, id, code);
    ctx_.RemoveLine(id, true);
}

// ---------------------------------------------------------------- responses

void SipCallSession::OnResponse(CSipMessage& m, const std::string* sdp, std::string_view datagram) {
    // Dispatched on the CSeq method. final means any status of 200 or more; success means 2xx
    // only.
    const int status = m.startLine.statusCode;
    const int id = line_.lineId;
    const bool final = status >= 200;
    const bool success = status >= 200 && status < 300;
    switch (m.cseq.method) {
        case e_req_invite:
            OnInviteResponse(m, sdp, datagram);
            break;
        case e_req_cancel:
            if (success) {
                ctx_.UpNotify(SNotifyMsg::e_call_end_ok, id, 0);
            }
            break;
        case e_req_bye:
            if (final) {
                // The peer number is copied before RemoveLine so that the events can still carry
                // it.
                const std::string number = line_.peerNumber;
                ctx_.RemoveLine(id, false);
                if (success) {
                    ctx_.UpNotify(SNotifyMsg::e_call_end_ok, id, 0, &number);
                } else {
                    ctx_.UpNotify(SNotifyMsg::e_call_fail, id, status, &number);
                    ctx_.UpNotify(SNotifyMsg::e_line_released, id, 0, &number);
                }
            }
            break;
        case e_req_info:
            // Only a lost dialog (481) or a timeout ends the call; other errors leave it alone.
            if (status == 481 || status == 408) {
                EndWithBye(status);
            }
            break;
        case e_req_update:
            // An UPDATE answer without SDP changes nothing. With SDP, e_call_modify waits until
            // the media side accepts it.
            if (success && sdp) {
                AfterAnswerAccepted(sdp, SNotifyMsg::e_call_modify);
            }
            break;
        case e_req_message:
            // A MESSAGE line lives for one request. 100 reports progress; 2xx reports success; any
            // other final status reports failure. Either kind of final answer removes the line,
            // and 180 to 199 are ignored.
            if (status == 100) {
                ctx_.UpNotify(SNotifyMsg::e_msg_trying, id, 0);
            } else if (success) {
                ctx_.UpNotify(SNotifyMsg::e_msg_ok, id, 0);
                ctx_.RemoveLine(id, false);
            } else if (final) {
                ctx_.UpNotify(SNotifyMsg::e_msg_fail, id, 0);
                ctx_.RemoveLine(id, false);
            }
            break;
        default:
            break;
    }
}

void SipCallSession::TakeDialogFrom(const CSipMessage& m) {
    // The To tag always replaces the peer tag, even when it is empty. The Contact replaces the
    // target only when present. The route set is always reset, and emptied when there is no
    // Record-Route.
    line_.peerTag = std::string(m.to.tag.View());
    if (const std::string target = TargetOf(m); !target.empty()) {
        line_.remoteTarget = target;
    }
    const auto routes = RecordRoutesOf(m);
    // For a dialog we started, the route set is the Record-Route entries from last to first.
    line_.routeSet.assign(routes.rbegin(), routes.rend());
}

void SipCallSession::OnInviteResponse(CSipMessage& m, const std::string* sdp, std::string_view datagram) {
    const int id = line_.lineId;
    const int st = m.startLine.statusCode;
    const int cseq = m.cseq.number;
    const std::string target = TargetOf(m);
    // A 100 is dropped before any other check, including answers to a re-INVITE.
    if (st == 100) {
        return;
    }
    // Answer to our re-INVITE (hold, resume, update).
    if (line_.reInvitePending && cseq == line_.reInviteCSeq) {
        // Provisionals to a re-INVITE are ignored. The first final answer clears the pending flag,
        // so a retransmission of it goes to the checks below.
        if (st < 200) {
            return;
        }
        line_.reInvitePending = false;
        if (st < 300) {
            Requests().SendAckFor2xx(cseq);
            if (!target.empty()) {
                line_.remoteTarget = target;
            }
            if (sdp) {
                AfterAnswerAccepted(sdp, SNotifyMsg::e_call_modify);
            }
        } else {
            Requests().SendAckForError(m);
            // RFC 3261 14.1: a refused re-INVITE leaves the call as it was, unless the dialog is gone.
            if (st == 481 || st == 408) {
                EndWithBye(st);
            }
        }
        return;
    }
    // An answer to an earlier INVITE, one whose CSeq was replaced by a redirect or an
    // authentication retry. Errors are still ACKed so the far end stops resending them; anything
    // else is dropped.
    if (cseq != line_.inviteCSeq) {
        LogInfo("OnReceive()", "This message's seq is invalid");
        if (st >= 300) {
            Requests().SendAckForError(m);
        }
        return;
    }
    ctx_.SetCurrentLine(id);
    if (st < 200) {
        // Every provisional answer other than 100 (181, 182, 183, 199 included) means ringing.
        if (line_.state != CCallLine::e_wait_ring && line_.state != CCallLine::e_wait_200) {
            return;
        }
        // RSeq counts only when the header is present and decodes; otherwise 0 means no RSeq.
        // Example: with lastRseq 5, a 183 with RSeq 5 is dropped, while RSeq 6 goes on and gets a
        // PRACK.
        const int rseq = m.HasB(e_hB_rseq) && m.rseq.Decode() == 0 ? m.rseq.number : 0;
        if (rseq != 0 && rseq <= line_.lastRseq) {
            return;  // a retransmitted reliable provisional: PRACKed already
        }
        // The tag, target and routes of a provisional overwrite the kept ones only when present,
        // so a later provisional without them does not erase them.
        const std::string tag(m.to.tag.View());
        if (!tag.empty()) {
            line_.peerTag = tag;
        }
        if (!target.empty()) {
            line_.remoteTarget = target;
        }
        const auto routes = RecordRoutesOf(m);
        if (!routes.empty()) {
            line_.routeSet.assign(routes.rbegin(), routes.rend());
        }
        // Each new provisional raises e_call_ringing again.
        line_.state = CCallLine::e_wait_200;
        ctx_.UpNotify(SNotifyMsg::e_call_ringing, id, 0);
        // A PRACK is sent only when Require lists 100rel and a new RSeq was found. Its RAck is
        // "RSeq CSeq INVITE"; for example, RSeq 1 on CSeq 2 gives "1 2 INVITE".
        const bool reliable = m.HasA(e_hA_require) && m.require.Decode() == 0 &&
                              SipMessageAdapter::ListsOption(m.require.value.View(), "100rel");
        if (reliable && rseq > 0) {
            line_.lastRseq = rseq;
            Requests().SendInDialog(e_req_prack, CRetransManager::e_rt_prack,
                                    std::to_string(rseq) + " " + std::to_string(cseq) + " INVITE");
        }
        if (sdp) {
            // Early SDP answers our offer; e_call_early_media follows only when the media side
            // accepts it.
            AfterAnswerAccepted(sdp, SNotifyMsg::e_call_early_media);
        }
        return;
    }
    if (st < 300) {
        // The state is set to e_talking before the media step runs. That lets the continuation
        // tell a hang-up (state changed) from a normal completion.
        if (line_.state == CCallLine::e_wait_ring || line_.state == CCallLine::e_wait_200) {
            TakeDialogFrom(m);
            Requests().SendAckFor2xx(cseq);
            line_.state = CCallLine::e_talking;
            // The call is connected once the media took the answer; an answer that rejects
            // every stream leaves nothing to talk over, so the call ends instead.
            AfterRemoteSdp(sdp, true, true, [&ctx = ctx_, id](SipCallSession* call, int result) {
                if (!call || call->Line().state != CCallLine::e_talking) {
                    return;  // hung up while the media took the answer
                }
                // The media side refused the answer: BYE, then e_call_fail with 488, then the line
                // is removed.
                if (result != 0) {
                    call->EndWithBye(488);
                    return;
                }
                ctx.UpNotify(SNotifyMsg::e_call_connected, id, 0);
            });
        } else if (CCallLine::IsTalking(line_.state)) {
            Requests().SendAckFor2xx(cseq);  // our ACK was lost: the 200 came again
        } else if (line_.state == CCallLine::e_idle) {
            // Answered although we cancelled: confirm and end it (RFC 3261 15).
            TakeDialogFrom(m);
            // The tag and route set were just taken from the 2xx, so the ACK and the BYE reach the
            // peer that answered.
            Requests().SendAckFor2xx(cseq);
            Requests().SendInDialog(e_req_bye, CRetransManager::e_rt_bye);
        }
        return;
    }
    // Final error or redirect: the ACK goes hop by hop.
    Requests().SendAckForError(m);
    // Only 300, 301 and 302 are followed, and only on a line not hung up already. Other 3xx
    // answers go on to the failure path.
    if (st >= 300 && st <= 302 && line_.state != CCallLine::e_idle) {
        // The next target the Contacts name that this call has not tried (RFC 3261 8.1.3.4),
        // as scheme, user, host and port; the request still goes through the server. None
        // left, or redirects enough: the call fails with this code like any other answer.
        const std::string next =
            line_.redirectTargets.Next(line_.inviteRequestUri, SipMessageAdapter::ContactUris(datagram));
        if (!next.empty()) {
            line_.inviteRequestUri = next;
            // The retry is a new INVITE transaction: new URI, a CSeq from the registry, no peer
            // tag and no kept challenges. inviteAuthAnswers is not reset, so its bound covers
            // every target tried.
            line_.inviteCSeq = sessions_.NextRedirectCSeq(line_.inviteCSeq);
            line_.peerTag.clear();
            line_.serverChallenge = {};
            line_.proxyChallenge = {};
            Requests().SendInvite();
            return;
        }
        LogInfo("OnReceive()", "redirected " + std::to_string(line_.redirectTargets.Redirects()) +
                                   " times, and no target left that was not tried: the call fails");
    }
    // An authentication retry keeps the target, raises the CSeq by one and clears the peer tag.
    // The answer count checked in TakeChallenge grows here.
    if ((st == 401 || st == 407) && line_.state != CCallLine::e_idle && TakeChallenge(m)) {
        ++line_.inviteAuthAnswers;
        ++line_.inviteCSeq;
        line_.peerTag.clear();
        Requests().SendInvite();
        return;
    }
    // Every other final error lands here, as does a challenge that was not taken. For example, 486
    // gives e_call_fail with code 486, and the line is removed.
    const std::string number = line_.peerNumber;
    ctx_.UpNotify(SNotifyMsg::e_call_fail, id, st, &number);
    ctx_.RemoveLine(id, true);
}

bool SipCallSession::TakeChallenge(CSipMessage& m) {
    // The header is chosen by status: Proxy-Authenticate for 407, WWW-Authenticate for 401.
    // Returns false when the header is absent, cannot become a DigestChallenge, or names an
    // unsupported algorithm.
    const bool proxy = m.startLine.statusCode == 407;
    const bool offered = proxy ? m.HasA(e_hA_proxy_authenticate) : m.HasA(e_hA_www_authenticate);
    SChallenge& record = proxy ? static_cast<SChallenge&>(m.proxyAuthen) : m.wwwAuthen;
    DigestChallenge c;
    if (!offered || !DigestChallengeFromRecord(record, c) || !c.AlgorithmSupported()) {
        return false;
    }
    // Each realm of each kind is answered once: the same challenge again means the credentials
    // were refused, unless the server says only the nonce went stale (RFC 2617 3.2.1). A bound
    // on all answers ends a server that keeps changing its realm.
    constexpr int kMaxAnswers = 6;
    constexpr int kMaxStale = 3;
    // Trace: a 401 for realm A is taken. A second one for A without stale is refused. With stale
    // and a new nonce it is taken, but at most three times. Realm B is new and is taken. After six
    // answers, every challenge is refused.
    CCallLine::InviteChallenge& kept = proxy ? line_.proxyChallenge : line_.serverChallenge;
    const bool seen = std::find(kept.realms.begin(), kept.realms.end(), c.realm) != kept.realms.end();
    if (line_.inviteAuthAnswers >= kMaxAnswers) {
        return false;
    }
    if (seen) {
        // The nonce differs from the one last taken for this realm, or nothing was taken yet.
        const bool freshNonce =
            !kept.taken || kept.challenge.realm != c.realm || kept.challenge.nonce != c.nonce;
        if (!c.stale || !freshNonce || kept.staleAnswers >= kMaxStale) {
            return false;
        }
        ++kept.staleAnswers;
    } else {
        kept.realms.push_back(c.realm);
    }
    kept.taken = true;
    kept.challenge = c;
    return true;
}

// ---------------------------------------------------------------- requests

void SipCallSession::RefuseInvite(int status) {
    // The line then waits for the ACK. OnAck or an exhausted retransmission removes it, and a
    // repeated INVITE gets the last error again in OnInviteAgain.
    SendResponse(line_.receivedInvite, status, false, CRetransManager::e_rt_error_to_invite);
    line_.state = CCallLine::e_wait_error_ack;
}

void SipCallSession::OnNewInvite(const std::string* sdp) {
    // Both flags are false: the INVITE's SDP is an offer to us. The result is dropped when the
    // line was removed meanwhile.
    AfterRemoteSdp(sdp, false, false, [](SipCallSession* call, int result) {
        if (call) {
            call->AnswerNewInvite(result);
        }
    });
}

void SipCallSession::AnswerNewInvite(int mediaResult) {
    // The media side refused the offer.
    if (mediaResult != 0) {
        RefuseInvite(488);
        return;
    }
    const CSipMessage& m = line_.receivedInvite;
    const int id = line_.lineId;
    // The dialog comes from the received INVITE: the peer is the From side and we are the To side.
    // The Record-Route entries keep their order.
    line_.peerUri = m.from.ValueWithoutTag();
    line_.peerTag = std::string(m.from.tag.View());
    line_.localUri = m.to.ValueWithoutTag();
    line_.routeSet = RecordRoutesOf(m);
    line_.remoteTarget = TargetOf(m);
    ctx_.peerNumber = line_.peerNumber;
    ctx_.SetCurrentLine(id);
    ctx_.previousLine = id;
    // The 180 is sent without SDP and is not retransmitted. If it fails, the call is hung up
    // through the registry before any state change or event, so the user never sees it.
    if (SendResponse(m, 180, false) < 0) {
        LogError("OnInvite()", "SendTry return invalid");
        sessions_.HangUp(0, id);
        return;
    }
    line_.state = CCallLine::e_wait_user;
    ctx_.UpNotify(SNotifyMsg::e_call_incoming, id, 0);
}

void SipCallSession::OnInviteAgain(CSipMessage& m, const std::string* sdp) {
    // For a call we started, or for a CSeq other than the first INVITE's, this is a re-INVITE. The
    // same CSeq on an incoming call is a retransmission.
    if (line_.outgoing || m.cseq.number != line_.inviteCSeq) {
        OnReInvite(m, sdp);
        return;
    }
    LogInfo("OnReceive()", "This message's seq is invalid");
    // A retransmitted INVITE: repeat our answer with the same tag.
    if (line_.state == CCallLine::e_wait_user) {
        SendResponse(m, 180, false);
    } else if (line_.state == CCallLine::e_wait_error_ack && ctx_.lastResponseCode >= 300) {
        SendResponse(m, ctx_.lastResponseCode, false);
    }
}

void SipCallSession::OnReInvite(CSipMessage& m, const std::string* sdp) {
    const int cseq = m.cseq.number;
    if (cseq <= line_.lastRequestCSeq["INVITE"]) {
        return;  // retransmission of a re-INVITE we answered (our 200 is being resent)
    }
    // The CSeq is recorded before the state check, so even a re-INVITE refused with 491 is ignored
    // when it comes again.
    line_.lastRequestCSeq["INVITE"] = cseq;
    // Any state other than plain e_talking, such as waiting for our 200's ACK, gets 491.
    if (line_.state != CCallLine::e_talking) {
        LogError("OnInvite()", "The reinvite's state is not e_talking!");
        SendResponse(m, 491, false);
        return;
    }
    if (const std::string target = TargetOf(m); !target.empty()) {
        line_.remoteTarget = target;
    }
    // The continuation keeps its own copy of the request so it can answer later. offerless records
    // that the re-INVITE carried no SDP.
    AfterRemoteSdp(sdp, false, false,
                   [&ctx = ctx_, request = m, offerless = sdp == nullptr](SipCallSession* call, int result) {
                       if (!call) {
                           return;
                       }
                       // A refused offer leaves the line in e_talking_refused. Later re-INVITEs
                       // get 491, while BYE and HangUp still end the call.
                       if (result != 0) {
                           call->SendResponse(request, 488, false, CRetransManager::e_rt_error_to_invite);
                           call->Line().state = CCallLine::e_talking_refused;
                           return;
                       }
                       // Without an offer in the re-INVITE our 200 carries the offer and the ACK the answer
                       // (RFC 3264 and RFC 3261 13.2.1).
                       call->Line().offerInOkCSeq = offerless ? request.cseq.number : 0;
                       call->SendResponse(request, 200, true, CRetransManager::e_rt_ok_to_invite);
                       LogInfo("====== ", "Now UpNotify- SNotifyMsg::e_call_modify");
                       ctx.UpNotify(SNotifyMsg::e_call_modify, call->LineId(), 0);
                   });
}

void SipCallSession::OnAck(const CSipMessage& m, const std::string* sdp) {
    const int id = line_.lineId;
    // The ACK for our 200 to the first INVITE. The call becomes e_talking whatever the media
    // result. e_call_modify comes first only for SDP that was accepted, then connected and acked.
    if (line_.state == CCallLine::e_wait_200ack && m.cseq.number == line_.inviteCSeq) {
        AfterRemoteSdp(sdp, true, false,
                       [&ctx = ctx_, id, withSdp = sdp != nullptr](SipCallSession* call, int result) {
                           if (!call || call->Line().state != CCallLine::e_wait_200ack) {
                               return;  // hung up while the media took the SDP
                           }
                           if (withSdp && result == 0) {
                               ctx.UpNotify(SNotifyMsg::e_call_modify, id, 0);
                           }
                           call->Line().state = CCallLine::e_talking;
                           ctx.SetCurrentLine(id);
                           ctx.UpNotify(SNotifyMsg::e_call_connected, id, 0);
                           ctx.UpNotify(SNotifyMsg::e_call_acked, id, 0);
                       });
    } else if (CCallLine::IsTalking(line_.state) && line_.offerInOkCSeq != 0 &&
               m.cseq.number == line_.offerInOkCSeq) {
        // Cleared before the media step, so a repeated ACK is not taken as the answer again.
        line_.offerInOkCSeq = 0;
        if (sdp) {
            AfterAnswerAccepted(sdp, SNotifyMsg::e_call_modify);
        }
    } else if (line_.state == CCallLine::e_forwarded || line_.state == CCallLine::e_wait_error_ack) {
        // The ACK for our 302 or for an error answer ends the line.
        ctx_.RemoveLine(id, true);
    }
}

void SipCallSession::OnCancel(const CSipMessage& m) {
    if (line_.outgoing) {
        // A CANCEL for a call we started gets 481 without a line, and nothing changes.
        ctx_.SendResponse(m, 481, nullptr, false);
        return;
    }
    const int id = line_.lineId;
    // The CANCEL itself always gets 200. Only a CANCEL of the first INVITE while the user has not
    // answered also sends 487 to the INVITE and ends the call.
    SendResponse(m, 200, false);
    if (line_.state != CCallLine::e_wait_user || m.cseq.number != line_.inviteCSeq) {
        return;  // too late: the call was answered already (RFC 3261 9.2)
    }
    SendResponse(line_.receivedInvite, 487, false, CRetransManager::e_rt_error_to_invite);
    // The number is copied before the line goes. The abort, then the release are reported, and
    // then the context forgets the peer.
    const std::string number = line_.peerNumber;
    ctx_.RemoveLine(id, false);
    ctx_.UpNotify(SNotifyMsg::e_call_fail, id, SNotifyMsg::e_code_call_aborted, &number);
    ctx_.UpNotify(SNotifyMsg::e_line_released, id, 0, &number);
    ctx_.ForgetPeer();
}

void SipCallSession::OnBye(const CSipMessage& m) {
    // BYE is accepted only on an established call: talking, waiting for our 200's ACK, or after a
    // refused re-INVITE. A ringing or idle line gets 481 and stays.
    const bool confirmed = CCallLine::IsTalking(line_.state) || line_.state == CCallLine::e_wait_200ack ||
                           line_.state == CCallLine::e_talking_refused;
    if (!confirmed) {
        ctx_.SendResponse(m, 481, nullptr, false);
        return;
    }
    const int id = line_.lineId;
    const std::string number = line_.peerNumber;
    SendResponse(m, 200, false);
    // Every retransmission under this Call-ID stops before the line is removed.
    ctx_.retrans.RemoveCallId(line_.callId);
    ctx_.RemoveLine(id, false);
    ctx_.UpNotify(SNotifyMsg::e_call_remote_bye, id, 0, &number);
    ctx_.UpNotify(SNotifyMsg::e_line_released, id, 0, &number);
    ctx_.explicitPeer = SipAddress{};
}

void SipCallSession::OnInfo(const CSipMessage& m, const std::string* sdp) {
    // INFO is answered with 200 without SDP. The registry decides whether we count as the offerer.
    AnswerOffer(m, sdp, sessions_.Offerer(), false, SNotifyMsg::e_info_received);
}

void SipCallSession::OnUpdate(const CSipMessage& m, const std::string* sdp) {
    // UPDATE's SDP is an offer to us, answered with our SDP in the 200.
    AnswerOffer(m, sdp, false, true, SNotifyMsg::e_call_modify);
}

void SipCallSession::AnswerOffer(const CSipMessage& m, const std::string* sdp, bool offerer,
                                 bool answerWithSdp, int eventType) {
    // Idle and register lines hold no dialog, so the request gets 481 with no line attached.
    if (line_.state == CCallLine::e_idle || line_.isRegister) {
        ctx_.SendResponse(m, 481, nullptr, false);
        return;
    }
    if (!sdp && answerWithSdp) {
        SendResponse(m, 200, false);  // no offer, so no answer and nothing changed
        return;
    }
    // The continuation answers even when the call ended meanwhile; the response then goes out with
    // a null line. A refusal gives 488 and no event.
    AfterRemoteSdp(sdp, false, offerer,
                   [&ctx = ctx_, id = line_.lineId, request = m, answerWithSdp, eventType](
                       SipCallSession* call, int result) {
                       CCallLine* line = call ? &call->Line() : nullptr;
                       if (result != 0) {
                           ctx.SendResponse(request, 488, line, false);
                           return;
                       }
                       ctx.SendResponse(request, 200, line, answerWithSdp);
                       ctx.UpNotify(eventType, id, 0);
                   });
}

// ---------------------------------------------------------------- exhausted retransmissions

void SipCallSession::OnExhausted(const CRetransManager::Entry& e) {
    const int id = line_.lineId;
    switch (e.kind) {
        case CRetransManager::e_rt_ok_to_invite:
            // Our 200 was never ACKed. Only lines above CallLineIds::kAliasCeiling are ended, with
            // BYE and e_call_no_ack.
            if (line_.state == CCallLine::e_wait_200ack && id > CallLineIds::kAliasCeiling) {
                const std::string number = line_.peerNumber;
                Requests().SendInDialog(e_req_bye, CRetransManager::e_rt_bye);
                ctx_.RemoveLine(id, false);
                ctx_.UpNotify(SNotifyMsg::e_call_no_ack, id, 0, &number);
            }
            return;
        case CRetransManager::e_rt_invite:
            // A timed-out re-INVITE ends the call with BYE and 408. A timed-out first INVITE
            // removes the line without BYE, since no final answer came.
            if (line_.reInvitePending && e.cseq == line_.reInviteCSeq) {
                line_.reInvitePending = false;
                EndWithBye(408);
            } else if (e.cseq == line_.inviteCSeq) {
                const std::string number = line_.peerNumber;
                ctx_.RemoveLine(id, false);
                ctx_.UpNotify(SNotifyMsg::e_call_fail, id, 408, &number);
                ctx_.UpNotify(SNotifyMsg::e_line_released, id, 0, &number);
            }
            return;
        case CRetransManager::e_rt_info:
        case CRetransManager::e_rt_update:
        case CRetransManager::e_rt_prack:
            // A timed-out INFO, UPDATE or PRACK ends a live call with BYE and 408.
            if (line_.state != CCallLine::e_idle) {
                EndWithBye(408);
            }
            return;
        default:
            // An exhausted BYE or CANCEL always removes the line. Other kinds remove it only from
            // e_idle, e_wait_error_ack or e_forwarded; a live call keeps it.
            if (e.kind == CRetransManager::e_rt_bye || e.kind == CRetransManager::e_rt_cancel ||
                line_.state == CCallLine::e_idle || line_.state == CCallLine::e_wait_error_ack ||
                line_.state == CCallLine::e_forwarded) {
                ctx_.RemoveLine(id, false);
            }
            return;
    }
}
