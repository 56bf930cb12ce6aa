// Received messages: responses to our requests and requests from the server.
#include <algorithm>

#include "app/Log.h"
#include "sip/stack/CallLineIds.h"
#include "sip/stack/SIP_Control.h"
#include "sip/stack/SipMessageAdapter.h"
#include "sip/stack/SipRandom.h"

namespace {

std::string CallIdOf(const CSipMessage& m) {
    return m.callId.value.Str();
}

// The remote target from the Contact of a received message; empty when it has none.
std::string TargetOf(const CSipMessage& m) {
    // The codec keeps a Contact's URI text, parameters included, once it has found a SIP URI.
    return m.HasA(e_hA_contact) ? m.contact.uri.text.Str() : std::string();
}

// Entries come in received order. The UAC side reverses them for its route set, and
// AnswerNewInvite keeps them as they are.
std::vector<std::string> RecordRoutesOf(const CSipMessage& m) {
    return m.HasA(e_hA_record_route) ? m.recordRoute.Entries() : std::vector<std::string>();
}

}  // namespace

void SIP_Control::OnReceive(const SipAddress& from) {
    // received_ holds the message just parsed; requests are dispatched by method and responses by
    // CSeq method.
    CSipMessage& m = received_;
    if (!m.startLine.IsRequest()) {
        OnResponse(m);
        return;
    }
    switch (m.startLine.kind) {
        case e_req_invite:
            OnInvite(m, from);
            break;
        case e_req_ack:
            OnAck(m);
            break;
        case e_req_cancel:
            OnCancel(m);
            break;
        case e_req_bye:
            OnBye(m);
            break;
        case e_req_info:
            OnInfo(m);
            break;
        case e_req_update:
            OnUpdate(m);
            break;
        case e_req_options:
        case e_req_register:
        case e_req_message:
            // OPTIONS, REGISTER and MESSAGE get a plain 200 with no line and no further action.
            SendResponse(m, 200, nullptr, false);
            break;
        case e_req_prack: {
            CCallLine* line = calls_.FindByCallId(CallIdOf(m));
            // A PRACK gets 200 only while the line is ringing in, and 481 otherwise.
            SendResponse(m, line && line->state == CCallLine::e_wait_user ? 200 : 481, line, false);
            break;
        }
        case e_req_notify:
            SendResponse(m, calls_.FindByCallId(CallIdOf(m)) ? 200 : 481, nullptr, false);
            break;
        default:
            LogInfo("OnReceive()", "Receive unknown message " + m.startLine.method.Str());
            // Any other method gets 405, and SendResponse adds the Allow header for that status.
            SendResponse(m, 405, nullptr, false);
            break;
    }
}

// ---------------------------------------------------------------- responses

void SIP_Control::OnResponse(CSipMessage& m) {
    const int status = m.startLine.statusCode;
    const int method = m.cseq.method;
    const int cseq = m.cseq.number;
    // Every response is reported to the retransmission manager first, whether or not a line
    // matches it.
    retrans_.AcknowledgeResponse(CallIdOf(m), cseq, SipMethodName(method), status);
    if (method == e_req_register) {
        OnRegisterResponse(m);
        return;
    }
    CCallLine* line = calls_.FindByCallId(CallIdOf(m));
    if (!line) {
        LogInfo("OnReceive()", "-----------response's CallID seems not exist!-----------");
        return;
    }
    const int id = line->lineId;
    const bool final = status >= 200;
    const bool success = status >= 200 && status < 300;
    // A held line's answer completes a pending line switch.
    if (final && switch_.heldLine == id && switch_.toLine != 0) {
        // Only the re-INVITE that the switch sent is ACKed here; after ResumeSwitch nothing else
        // in this response is processed.
        if (method == e_req_invite && line->reInvitePending && cseq == line->reInviteCSeq) {
            line->reInvitePending = false;
            if (success) {
                SendAckFor2xx(*line, cseq);
            } else {
                SendAckForError(*line, m);
            }
        }
        ResumeSwitch();
        return;
    }
    if (method == e_req_invite) {
        OnInviteResponse(*line, m);
    } else if (method == e_req_cancel) {
        // A 200 to CANCEL only informs the app. The line ends when the INVITE's 487 arrives: that
        // is ACKed, and because the line is idle the app gets e_call_fail and the line is removed.
        if (success) {
            UpNotify(SNotifyMsg::e_call_end_ok, id, 0);
        }
    } else if (method == e_req_bye) {
        if (final) {
            // The number is copied before the line is removed, because the notifications need it
            // afterwards.
            const std::string number = line->peerNumber;
            RemoveLine(id, false);
            if (success) {
                UpNotify(SNotifyMsg::e_call_end_ok, id, 0, &number);
            } else {
                UpNotify(SNotifyMsg::e_call_fail, id, status, &number);
                UpNotify(SNotifyMsg::e_line_released, id, 0, &number);
            }
        }
    } else if (method == e_req_info) {
        // Only a lost dialog (481) or a timeout ends the call; other errors leave it alone.
        if (status == 481 || status == 408) {
            EndCallWithBye(*line, status);
        }
    } else if (method == e_req_update) {
        // An UPDATE's 2xx with SDP is applied to the media, and e_call_modify goes up only if the
        // media accepted it.
        if (success && ReceivedSdp()) {
            AfterRemoteSdp(ReceivedSdp(), true, true, [this, id](int result) {
                if (result == 0) {
                    UpNotify(SNotifyMsg::e_call_modify, id, 0);
                }
            });
        }
    } else if (method == e_req_message) {
        // A 100 only informs the app; any final answer removes the line made for the MESSAGE.
        if (status == 100) {
            UpNotify(SNotifyMsg::e_msg_trying, id, 0);
        } else if (success) {
            UpNotify(SNotifyMsg::e_msg_ok, id, 0);
            RemoveLine(id, false);
        } else if (final) {
            UpNotify(SNotifyMsg::e_msg_fail, id, 0);
            RemoveLine(id, false);
        }
    }
}

void SIP_Control::OnInviteResponse(CCallLine& line, CSipMessage& m) {
    const int id = line.lineId;
    const int st = m.startLine.statusCode;
    const int cseq = m.cseq.number;
    const std::string target = TargetOf(m);
    const std::string* sdp = ReceivedSdp();
    // A 100 changes nothing, not even the current line.
    if (st == 100) {
        return;
    }
    // Answer to our re-INVITE (hold, resume, update).
    if (line.reInvitePending && cseq == line.reInviteCSeq) {
        // Provisional answers to a re-INVITE are ignored.
        if (st < 200) {
            return;
        }
        line.reInvitePending = false;
        if (st < 300) {
            SendAckFor2xx(line, cseq);
            if (!target.empty()) {
                line.remoteTarget = target;
            }
            if (sdp) {
                AfterRemoteSdp(sdp, true, true, [this, id](int result) {
                    if (result == 0) {
                        UpNotify(SNotifyMsg::e_call_modify, id, 0);
                    }
                });
            }
        } else {
            SendAckForError(line, m);
            // RFC 3261 14.1: a refused re-INVITE leaves the call as it was, unless the dialog is gone.
            if (st == 481 || st == 408) {
                EndCallWithBye(line, st);
            }
        }
        return;
    }
    // An answer with any other CSeq belongs to an older INVITE. An error answer is still ACKed so
    // the peer stops resending it; a 2xx is dropped without an ACK.
    if (cseq != line.inviteCSeq) {
        LogInfo("OnReceive()", "This message's seq is invalid");
        if (st >= 300) {
            SendAckForError(line, m);
        }
        return;
    }
    SetCurrentLine(id);
    if (st < 200) {
        // Every provisional answer other than 100 (181, 182, 183, 199 included) means ringing.
        if (line.state != CCallLine::e_wait_ring && line.state != CCallLine::e_wait_200) {
            return;
        }
        // The RSeq counts only when the header is present and decodes; 0 means none. With lastRseq
        // 5, an RSeq of 5 is dropped, while an RSeq of 6 with CSeq 1 gets a PRACK with RAck "6 1
        // INVITE".
        const int rseq = m.HasB(e_hB_rseq) && m.rseq.Decode() == 0 ? m.rseq.number : 0;
        if (rseq != 0 && rseq <= line.lastRseq) {
            return;  // a retransmitted reliable provisional: PRACKed already
        }
        // The To tag of a provisional answer opens an early dialog, so later requests such as
        // PRACK carry it.
        const std::string tag(m.to.tag.View());
        if (!tag.empty()) {
            line.peerTag = tag;
        }
        if (!target.empty()) {
            line.remoteTarget = target;
        }
        const auto routes = RecordRoutesOf(m);
        if (!routes.empty()) {
            // The route set is reversed for the caller side: Record-Route A,B becomes the route
            // set B,A.
            line.routeSet.assign(routes.rbegin(), routes.rend());
        }
        line.state = CCallLine::e_wait_200;
        UpNotify(SNotifyMsg::e_call_ringing, id, 0);
        // A PRACK is sent only when Require lists 100rel and a usable RSeq came with it.
        const bool reliable = m.HasA(e_hA_require) && m.require.Decode() == 0 &&
                              SipMessageAdapter::ListsOption(m.require.value.View(), "100rel");
        if (reliable && rseq > 0) {
            line.lastRseq = rseq;
            SendInDialog(line, e_req_prack, CRetransManager::e_rt_prack,
                         std::to_string(rseq) + " " + std::to_string(cseq) + " INVITE");
        }
        // SDP in a provisional answer starts early media; e_call_early_media goes up only when the
        // media accepts it.
        if (sdp) {
            AfterRemoteSdp(sdp, true, true, [this, id](int result) {
                if (result == 0) {
                    UpNotify(SNotifyMsg::e_call_early_media, id, 0);
                }
            });
        }
        return;
    }
    if (st < 300) {
        if (line.state == CCallLine::e_wait_ring || line.state == CCallLine::e_wait_200) {
            // Unlike the provisional case, the tag and the route set are replaced even when they
            // are empty.
            line.peerTag = std::string(m.to.tag.View());
            if (!target.empty()) {
                line.remoteTarget = target;
            }
            const auto routes = RecordRoutesOf(m);
            line.routeSet.assign(routes.rbegin(), routes.rend());
            SendAckFor2xx(line, cseq);
            line.state = CCallLine::e_talking;
            if (!sdp) {
                UpNotify(SNotifyMsg::e_call_connected, id, 0);
            } else {
                // The call is connected once the media took the answer; an answer that rejects
                // every stream leaves nothing to talk over, so the call ends instead.
                AfterRemoteSdp(sdp, true, true, [this, id](int result) {
                    CCallLine* current = calls_.Find(id);
                    if (!current || current->state != CCallLine::e_talking) {
                        return;  // hung up while the media took the answer
                    }
                    if (result != 0) {
                        EndCallWithBye(*current, 488);
                        return;
                    }
                    UpNotify(SNotifyMsg::e_call_connected, id, 0);
                });
            }
        } else if (CCallLine::IsTalking(line.state)) {
            SendAckFor2xx(line, cseq);  // our ACK was lost: the 200 came again
        } else if (line.state == CCallLine::e_idle) {
            // Answered although we cancelled: confirm and end it (RFC 3261 15).
            line.peerTag = std::string(m.to.tag.View());
            if (!target.empty()) {
                line.remoteTarget = target;
            }
            const auto routes = RecordRoutesOf(m);
            line.routeSet.assign(routes.rbegin(), routes.rend());
            SendAckFor2xx(line, cseq);
            SendInDialog(line, e_req_bye, CRetransManager::e_rt_bye);
        }
        return;
    }
    // Final error or redirect: the ACK goes hop by hop.
    SendAckForError(line, m);
    // Only 300 to 302 with a Contact host are followed, and not on a cancelled (idle) line.
    if (st >= 300 && st <= 302 && !target.empty() && !m.contact.uri.host.Empty() &&
        line.state != CCallLine::e_idle) {
        // The new target's user and host (and its scheme: a sips target stays sips) at the server.
        PooledString uri;
        SipUri::AppendText(uri, m.contact.uri.scheme, m.contact.uri.user.View(), m.contact.uri.host.View(),
                           server_.port);
        line.inviteRequestUri = uri.Str();
        // The new CSeq must exceed the line's CSeq: with the counter at 1 and the line at 1 it
        // becomes 2; with the counter at 2 and the line at 5, the counter goes to 3, which is not
        // above 5, so 6 is used.
        line.inviteCSeq = ++inviteCSeq_ > line.inviteCSeq ? inviteCSeq_ : line.inviteCSeq + 1;
        // The peer tag is cleared because the resent INVITE starts a new transaction, and any
        // dialog comes from its answers.
        line.peerTag.clear();
        SendInviteOnLine(line, nullptr, false);
        return;
    }
    if ((st == 401 || st == 407) && line.state != CCallLine::e_idle) {
        DigestChallenge c;
        const bool offered = st == 401 ? m.HasA(e_hA_www_authenticate) : m.HasA(e_hA_proxy_authenticate);
        SChallenge& record = st == 401 ? static_cast<SChallenge&>(m.wwwAuthen) : m.proxyAuthen;
        const bool parsed = offered && DigestChallengeFromRecord(record, c) && c.AlgorithmSupported();
        // Answered once; again only when the server says our nonce went stale.
        if (parsed && (line.inviteAuthAnswers == 0 || (c.stale && line.inviteAuthAnswers < 3))) {
            ++line.inviteAuthAnswers;
            ++line.inviteCSeq;
            line.peerTag.clear();
            const DigestAnswer a =
                ComputeDigestAnswer(c, user_, password_, "INVITE", line.inviteRequestUri, 1);
            SendInviteOnLine(line, &a, st == 407);
            return;
        }
    }
    // All other final answers, including a redirect or challenge that was not followed, notify the
    // app with the status and remove the line.
    const std::string number = line.peerNumber;
    UpNotify(SNotifyMsg::e_call_fail, id, st, &number);
    RemoveLine(id, true);
}

// ---------------------------------------------------------------- requests

void SIP_Control::OnInvite(CSipMessage& m, const SipAddress& from) {
    const std::string callId = CallIdOf(m);
    const int cseq = m.cseq.number;
    CCallLine* existing = calls_.FindByCallId(callId);
    if (existing && !existing->isRegister) {
        // The same CSeq on an incoming line is a retransmission: 180 is repeated while the call is
        // ringing, and the last final error while it waits for the ACK. Otherwise nothing is sent.
        if (!existing->outgoing && cseq == existing->inviteCSeq) {
            LogInfo("OnReceive()", "This message's seq is invalid");
            // A retransmitted INVITE: repeat our answer with the same tag.
            if (existing->state == CCallLine::e_wait_user) {
                SendResponse(m, 180, existing, false);
            } else if (existing->state == CCallLine::e_wait_error_ack && lastResponseCode_ >= 300) {
                SendResponse(m, lastResponseCode_, existing, false);
            }
            return;
        }
        // Any other INVITE on a known line, outgoing lines included, is treated as a re-INVITE.
        OnReInvite(*existing, m);
        return;
    }
    // Only the server may bring a call: the top Via must name it.
    const auto viaIp = ParseIpv4(m.via.host.View());
    const SipAddress via{viaIp.value_or(0), m.via.port};
    // The line is created before the Via check, so a 403 or 486 has a tag, and retransmissions of
    // this INVITE reach the branch above. OnAck removes the line once the error is ACKed.
    CCallLine& line = calls_.Create(callId);
    line.receivedInvite = m;
    line.inviteCSeq = cseq;
    line.localTag = SipRandom::DecimalToken();
    line.peerNumber = m.from.uri.user.Str();
    const int id = line.lineId;
    if (!(via == server_)) {
        LogInfo("OnInvite()",
                "INVITE not from the SIP server: " + via.ToString() + " via " + from.ToString());
        SendResponse(m, 403, &line, false, CRetransManager::e_rt_error_to_invite);
        line.state = CCallLine::e_wait_error_ack;
        return;
    }
    if (calls_.AnyCall(id)) {
        SendResponse(m, 486, &line, false, CRetransManager::e_rt_error_to_invite);
        line.state = CCallLine::e_wait_error_ack;
        return;
    }
    explicitPeer_ = via;
    offerer_ = false;
    // The answer is decided only after the media has taken the offer; AnswerNewInvite receives the
    // media's result.
    AfterRemoteSdp(ReceivedSdp(), false, false, [this, id](int result) { AnswerNewInvite(id, result); });
}

void SIP_Control::AnswerNewInvite(int lineId, int mediaResult) {
    // The line may have gone while the media was working, so it is looked up again by id.
    CCallLine* line = calls_.Find(lineId);
    if (!line) {
        return;
    }
    const CSipMessage& m = line->receivedInvite;
    if (mediaResult != 0) {
        // A refused offer gets 488, and the line waits for the ACK, after which OnAck removes it.
        SendResponse(m, 488, line, false, CRetransManager::e_rt_error_to_invite);
        line->state = CCallLine::e_wait_error_ack;
        return;
    }
    line->peerUri = m.from.ValueWithoutTag();
    line->peerTag = std::string(m.from.tag.View());
    line->localUri = m.to.ValueWithoutTag();
    // As the callee side, the route set keeps Record-Route in received order.
    line->routeSet = RecordRoutesOf(m);
    line->remoteTarget = TargetOf(m);
    peerNumber_ = line->peerNumber;
    SetCurrentLine(lineId);
    previousLine_ = lineId;
    if (SendResponse(m, 180, line, false) < 0) {
        LogError("OnInvite()", "SendTry return invalid");
        // The state is not yet e_wait_user at this point, so DoHangUp takes its default branch and
        // removes the line.
        DoHangUp(0, lineId);
        return;
    }
    line->state = CCallLine::e_wait_user;
    UpNotify(SNotifyMsg::e_call_incoming, lineId, 0);
}

void SIP_Control::OnReInvite(CCallLine& line, CSipMessage& m) {
    const int cseq = m.cseq.number;
    // A CSeq not above the last INVITE CSeq seen on this line is ignored: with 3 recorded, CSeq 3
    // is dropped and CSeq 4 is processed.
    if (cseq <= line.lastRequestCSeq["INVITE"]) {
        return;  // retransmission of a re-INVITE we answered (our 200 is being resent)
    }
    // The CSeq is recorded before the state check, so a re-INVITE refused with 491 is not handled
    // again when it is retransmitted.
    line.lastRequestCSeq["INVITE"] = cseq;
    if (line.state != CCallLine::e_talking) {
        LogError("OnInvite()", "The reinvite's state is not e_talking!");
        SendResponse(m, 491, &line, false);
        return;
    }
    if (const std::string target = TargetOf(m); !target.empty()) {
        line.remoteTarget = target;
    }
    // The request is captured by value, so the answer is built from this INVITE even if the media
    // answers later.
    AfterRemoteSdp(ReceivedSdp(), false, false, [this, id = line.lineId, request = m](int result) {
        CCallLine* current = calls_.Find(id);
        if (!current) {
            return;
        }
        if (result != 0) {
            SendResponse(request, 488, current, false, CRetransManager::e_rt_error_to_invite);
            // e_talking_refused lets a hang-up or a received BYE end the call with BYE and
            // removal.
            current->state = CCallLine::e_talking_refused;
            return;
        }
        SendResponse(request, 200, current, true, CRetransManager::e_rt_ok_to_invite);
        LogInfo("====== ", "Now UpNotify- SNotifyMsg::e_call_modify");
        UpNotify(SNotifyMsg::e_call_modify, id, 0);
    });
}

void SIP_Control::OnAck(CSipMessage& m) {
    const std::string callId = CallIdOf(m);
    // Every ACK stops the resend of our answer with the same Call-ID and CSeq, even when no line
    // matches.
    retrans_.AcknowledgeAck(callId, m.cseq.number);
    CCallLine* line = calls_.FindByCallId(callId);
    if (!line) {
        return;
    }
    const int id = line->lineId;
    // Only the ACK for our 200 to the original INVITE connects the call. If it carries SDP, that
    // SDP is the answer to our offer.
    if (line->state == CCallLine::e_wait_200ack && m.cseq.number == line->inviteCSeq) {
        const bool withSdp = ReceivedSdp() != nullptr;
        AfterRemoteSdp(ReceivedSdp(), true, false, [this, id, withSdp](int result) {
            CCallLine* current = calls_.Find(id);
            if (!current || current->state != CCallLine::e_wait_200ack) {
                return;  // hung up while the media took the SDP
            }
            if (withSdp && result == 0) {
                UpNotify(SNotifyMsg::e_call_modify, id, 0);
            }
            current->state = CCallLine::e_talking;
            SetCurrentLine(id);
            UpNotify(SNotifyMsg::e_call_connected, id, 0);
            UpNotify(SNotifyMsg::e_call_acked, id, 0);
        });
    } else if (line->state == CCallLine::e_forwarded || line->state == CCallLine::e_wait_error_ack) {
        RemoveLine(id, true);
    }
}

void SIP_Control::OnCancel(CSipMessage& m) {
    CCallLine* line = calls_.FindByCallId(CallIdOf(m));
    // Only an incoming call can be cancelled by the peer; a CANCEL on an outgoing line gets 481.
    if (!line || line->outgoing) {
        SendResponse(m, 481, nullptr, false);
        return;
    }
    const int id = line->lineId;
    SendResponse(m, 200, line, false);
    if (line->state != CCallLine::e_wait_user || m.cseq.number != line->inviteCSeq) {
        return;  // too late: the call was answered already (RFC 3261 9.2)
    }
    // The INVITE gets 487 and the line is removed at once. The later ACK stops the 487 resend
    // through AcknowledgeAck and then finds no line.
    SendResponse(line->receivedInvite, 487, line, false, CRetransManager::e_rt_error_to_invite);
    const std::string number = line->peerNumber;
    RemoveLine(id, false);
    UpNotify(SNotifyMsg::e_call_fail, id, SNotifyMsg::e_code_call_aborted, &number);
    UpNotify(SNotifyMsg::e_line_released, id, 0, &number);
    lastResponseCode_ = 0;
    explicitPeer_ = SipAddress{};
}

void SIP_Control::OnBye(CSipMessage& m) {
    CCallLine* line = calls_.FindByCallId(CallIdOf(m));
    // A BYE is accepted only once the dialog is confirmed or being confirmed; otherwise it gets
    // 481.
    const bool confirmed =
        line && (CCallLine::IsTalking(line->state) || line->state == CCallLine::e_wait_200ack ||
                 line->state == CCallLine::e_talking_refused);
    if (!confirmed) {
        SendResponse(m, 481, nullptr, false);
        return;
    }
    const int id = line->lineId;
    const std::string number = line->peerNumber;
    SendResponse(m, 200, line, false);
    // All pending resends for this Call-ID are dropped, since the dialog is over.
    retrans_.RemoveCallId(line->callId);
    RemoveLine(id, false);
    UpNotify(SNotifyMsg::e_call_remote_bye, id, 0, &number);
    UpNotify(SNotifyMsg::e_line_released, id, 0, &number);
    explicitPeer_ = SipAddress{};
}

void SIP_Control::OnInfo(CSipMessage& m) {
    CCallLine* line = calls_.FindByCallId(CallIdOf(m));
    // INFO is refused with 481 on an unknown, idle or REGISTER line. A body it carries is passed
    // to the media.
    if (!line || line->state == CCallLine::e_idle || line->isRegister) {
        SendResponse(m, 481, nullptr, false);
        return;
    }
    AfterRemoteSdp(ReceivedSdp(), false, offerer_, [this, id = line->lineId, request = m](int result) {
        CCallLine* current = calls_.Find(id);
        // The line may be gone when the media answers; SendResponse then gets a null line and adds
        // a new tag.
        if (result != 0) {
            SendResponse(request, 488, current, false);
            return;
        }
        SendResponse(request, 200, current, false);
        UpNotify(SNotifyMsg::e_info_received, id, 0);
    });
}

void SIP_Control::OnUpdate(CSipMessage& m) {
    CCallLine* line = calls_.FindByCallId(CallIdOf(m));
    if (!line || line->state == CCallLine::e_idle || line->isRegister) {
        SendResponse(m, 481, nullptr, false);
        return;
    }
    // An UPDATE without SDP is simply accepted.
    if (!ReceivedSdp()) {
        SendResponse(m, 200, line, false);
        return;
    }
    AfterRemoteSdp(ReceivedSdp(), false, false, [this, id = line->lineId, request = m](int result) {
        CCallLine* current = calls_.Find(id);
        if (result != 0) {
            SendResponse(request, 488, current, false);
            return;
        }
        SendResponse(request, 200, current, true);
        UpNotify(SNotifyMsg::e_call_modify, id, 0);
    });
}

// ---------------------------------------------------------------- exhausted retransmissions

void SIP_Control::OnExhausted(const CRetransManager::Entry& e) {
    CCallLine* line = calls_.FindByCallId(e.callId);
    switch (e.kind) {
        case CRetransManager::e_rt_register:
            UpNotify(SNotifyMsg::e_reg_fail, 1, SNotifyMsg::e_code_register_timeout);
            if (line) {
                RemoveLine(line->lineId, false);
            }
            return;
        case CRetransManager::e_rt_ok_to_invite:
            // A 200 to INVITE that was never ACKed ends the call with BYE, but only for line ids
            // above kAliasCeiling.
            if (line && line->state == CCallLine::e_wait_200ack &&
                line->lineId > CallLineIds::kAliasCeiling) {
                const int id = line->lineId;
                const std::string number = line->peerNumber;
                SendInDialog(*line, e_req_bye, CRetransManager::e_rt_bye);
                RemoveLine(id, false);
                UpNotify(SNotifyMsg::e_call_no_ack, id, 0, &number);
            }
            return;
        case CRetransManager::e_rt_invite:
            // A timed-out re-INVITE ends the call with BYE; a timed-out original INVITE fails the
            // call with 408 and removes the line.
            if (line && line->reInvitePending && e.cseq == line->reInviteCSeq) {
                line->reInvitePending = false;
                EndCallWithBye(*line, 408);
            } else if (line && e.cseq == line->inviteCSeq) {
                const int id = line->lineId;
                const std::string number = line->peerNumber;
                RemoveLine(id, false);
                UpNotify(SNotifyMsg::e_call_fail, id, 408, &number);
                UpNotify(SNotifyMsg::e_line_released, id, 0, &number);
            }
            return;
        case CRetransManager::e_rt_info:
        case CRetransManager::e_rt_update:
        case CRetransManager::e_rt_prack:
            // An unanswered INFO, UPDATE or PRACK ends any line that is not idle with BYE and 408.
            if (line && line->state != CCallLine::e_idle) {
                EndCallWithBye(*line, 408);
            }
            return;
        default:
            // Other kinds remove the line only for a BYE or CANCEL that timed out, or when the
            // line was already ending.
            if (line && (e.kind == CRetransManager::e_rt_bye || e.kind == CRetransManager::e_rt_cancel ||
                         line->state == CCallLine::e_idle || line->state == CCallLine::e_wait_error_ack ||
                         line->state == CCallLine::e_forwarded)) {
                RemoveLine(line->lineId, false);
            }
            return;
    }
}
