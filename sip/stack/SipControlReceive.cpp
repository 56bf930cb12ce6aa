// Received messages: responses to our requests and requests from the server.
#include <algorithm>

#include "app/Log.h"
#include "sip/stack/CallLineIds.h"
#include "sip/stack/SIP_Control.h"
#include "sip/stack/SipRandom.h"

namespace {

std::string WithoutTag(const SipNameAddr& a) {
    std::string v = a.value;
    std::string lower = v;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const auto pos = lower.find(";tag=");
    if (pos == std::string::npos) {
        return v;
    }
    const auto end = v.find(';', pos + 1);
    v.erase(pos, end == std::string::npos ? std::string::npos : end - pos);
    return v;
}

}  // namespace

void SIP_Control::OnReceive(const SipParsed& m, const SipAddress& from) {
    if (m.isResponse) {
        OnResponse(m);
        return;
    }
    const std::string& method = m.method;
    if (method == "INVITE") {
        OnInvite(m, from);
    } else if (method == "ACK") {
        OnAck(m);
    } else if (method == "CANCEL") {
        OnCancel(m);
    } else if (method == "BYE") {
        OnBye(m);
    } else if (method == "INFO") {
        OnInfo(m);
    } else if (method == "UPDATE") {
        OnUpdate(m);
    } else if (method == "OPTIONS" || method == "REGISTER" || method == "MESSAGE") {
        SendResponse(m, 200, nullptr, false);
    } else if (method == "PRACK") {
        CCallLine* line = calls_.FindByCallId(m.callId);
        SendResponse(m, line && line->state == CCallLine::e_wait_user ? 200 : 481, line, false);
    } else if (method == "NOTIFY") {
        SendResponse(m, calls_.FindByCallId(m.callId) ? 200 : 481, nullptr, false);
    } else {
        LogInfo("OnReceive()", "Receive unknown message " + method);
        SendResponse(m, 405, nullptr, false);
    }
}

// ---------------------------------------------------------------- responses

void SIP_Control::OnResponse(const SipParsed& m) {
    retrans_.AcknowledgeResponse(m.callId, m.cseq, m.cseqMethod, m.status);
    if (m.cseqMethod == "REGISTER") {
        OnRegisterResponse(m);
        return;
    }
    CCallLine* line = calls_.FindByCallId(m.callId);
    if (!line) {
        LogInfo("OnReceive()", "-----------response's CallID seems not exist!-----------");
        return;
    }
    const int id = line->lineId;
    const bool final = m.status >= 200;
    const bool success = m.status >= 200 && m.status < 300;
    // A held line's answer completes a pending line switch.
    if (final && switch_.heldLine == id && switch_.toLine != 0) {
        if (m.cseqMethod == "INVITE" && line->reInvitePending && m.cseq == line->reInviteCSeq) {
            line->reInvitePending = false;
            if (success) {
                SendAckFor2xx(*line, m.cseq);
            } else {
                SendAckForError(*line, m);
            }
        }
        ResumeSwitch();
        return;
    }
    if (m.cseqMethod == "INVITE") {
        OnInviteResponse(*line, m);
    } else if (m.cseqMethod == "CANCEL") {
        if (success) {
            UpNotify(SNotifyMsg::e_call_end_ok, id, 0);
        }
    } else if (m.cseqMethod == "BYE") {
        if (final) {
            const std::string number = line->peerNumber;
            RemoveLine(id, false);
            if (success) {
                UpNotify(SNotifyMsg::e_call_end_ok, id, 0, &number);
            } else {
                UpNotify(SNotifyMsg::e_call_fail, id, m.status, &number);
                UpNotify(SNotifyMsg::e_line_released, id, 0, &number);
            }
        }
    } else if (m.cseqMethod == "INFO") {
        // Only a lost dialog (481) or a timeout ends the call; other errors leave it alone.
        if (m.status == 481 || m.status == 408) {
            EndCallWithBye(*line, m.status);
        }
    } else if (m.cseqMethod == "UPDATE") {
        if (success && m.HasSdp() && Media().ApplyRemoteSdp(m.body, true, true) == 0) {
            UpNotify(SNotifyMsg::e_call_modify, id, 0);
        }
    } else if (m.cseqMethod == "MESSAGE") {
        if (m.status == 100) {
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

void SIP_Control::OnInviteResponse(CCallLine& line, const SipParsed& m) {
    const int id = line.lineId;
    const int st = m.status;
    if (st == 100) {
        return;
    }
    // Answer to our re-INVITE (hold, resume, update).
    if (line.reInvitePending && m.cseq == line.reInviteCSeq) {
        if (st < 200) {
            return;
        }
        line.reInvitePending = false;
        if (st < 300) {
            SendAckFor2xx(line, m.cseq);
            if (m.contact) {
                line.remoteTarget = m.contact->uri;
            }
            if (m.HasSdp() && Media().ApplyRemoteSdp(m.body, true, true) == 0) {
                UpNotify(SNotifyMsg::e_call_modify, id, 0);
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
    if (m.cseq != line.inviteCSeq) {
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
        if (m.rseq != 0 && m.rseq <= line.lastRseq) {
            return;  // a retransmitted reliable provisional: PRACKed already
        }
        if (!m.to.tag.empty()) {
            line.peerTag = m.to.tag;
        }
        if (m.contact) {
            line.remoteTarget = m.contact->uri;
        }
        if (!m.recordRoutes.empty()) {
            line.routeSet.assign(m.recordRoutes.rbegin(), m.recordRoutes.rend());
        }
        line.state = CCallLine::e_wait_200;
        UpNotify(SNotifyMsg::e_call_ringing, id, 0);
        if (m.RequiresOption("100rel") && m.rseq > 0) {
            line.lastRseq = m.rseq;
            SendInDialog(line, "PRACK", CRetransManager::e_rt_prack, {},
                         std::to_string(m.rseq) + " " + std::to_string(m.cseq) + " INVITE");
        }
        if (m.HasSdp() && Media().ApplyRemoteSdp(m.body, true, true) == 0) {
            UpNotify(SNotifyMsg::e_call_early_media, id, 0);
        }
        return;
    }
    if (st < 300) {
        if (line.state == CCallLine::e_wait_ring || line.state == CCallLine::e_wait_200) {
            line.peerTag = m.to.tag;
            if (m.contact) {
                line.remoteTarget = m.contact->uri;
            }
            line.routeSet.assign(m.recordRoutes.rbegin(), m.recordRoutes.rend());
            if (m.HasSdp()) {
                Media().ApplyRemoteSdp(m.body, true, true);
            }
            SendAckFor2xx(line, m.cseq);
            line.state = CCallLine::e_talking;
            UpNotify(SNotifyMsg::e_call_connected, id, 0);
        } else if (CCallLine::IsTalking(line.state)) {
            SendAckFor2xx(line, m.cseq);  // our ACK was lost: the 200 came again
        } else if (line.state == CCallLine::e_idle) {
            // Answered although we cancelled: confirm and end it (RFC 3261 15).
            line.peerTag = m.to.tag;
            if (m.contact) {
                line.remoteTarget = m.contact->uri;
            }
            line.routeSet.assign(m.recordRoutes.rbegin(), m.recordRoutes.rend());
            SendAckFor2xx(line, m.cseq);
            SendInDialog(line, "BYE", CRetransManager::e_rt_bye);
        }
        return;
    }
    // Final error or redirect: the ACK goes hop by hop.
    SendAckForError(line, m);
    if (st >= 300 && st <= 302 && m.contact && !m.contact->host.empty() && line.state != CCallLine::e_idle) {
        line.inviteRequestUri =
            "sip:" + m.contact->user + "@" + m.contact->host + ":" + std::to_string(server_.port);
        line.inviteCSeq = ++inviteCSeq_ > line.inviteCSeq ? inviteCSeq_ : line.inviteCSeq + 1;
        line.peerTag.clear();
        SendInviteOnLine(line, {}, false);
        return;
    }
    if ((st == 401 || st == 407) && line.state != CCallLine::e_idle) {
        DigestChallenge c;
        const bool parsed = ParseDigestChallenge(st == 401 ? m.wwwAuthenticate : m.proxyAuthenticate, c) &&
                            c.AlgorithmSupported();
        // Answered once; again only when the server says our nonce went stale.
        if (parsed && (line.inviteAuthAnswers == 0 || (c.stale && line.inviteAuthAnswers < 3))) {
            ++line.inviteAuthAnswers;
            ++line.inviteCSeq;
            line.peerTag.clear();
            const DigestAnswer a =
                ComputeDigestAnswer(c, user_, password_, "INVITE", line.inviteRequestUri, 1);
            SendInviteOnLine(line, a.HeaderValue(), st == 407);
            return;
        }
    }
    const std::string number = line.peerNumber;
    UpNotify(SNotifyMsg::e_call_fail, id, st, &number);
    RemoveLine(id, true);
}

// ---------------------------------------------------------------- requests

void SIP_Control::OnInvite(const SipParsed& m, const SipAddress& from) {
    CCallLine* existing = calls_.FindByCallId(m.callId);
    if (existing && !existing->isRegister) {
        if (!existing->outgoing && m.cseq == existing->inviteCSeq) {
            LogInfo("OnReceive()", "This message's seq is invalid");
            // A retransmitted INVITE: repeat our answer with the same tag.
            if (existing->state == CCallLine::e_wait_user) {
                SendResponse(m, 180, existing, false);
            } else if (existing->state == CCallLine::e_wait_error_ack && lastResponseCode_ >= 300) {
                SendResponse(m, lastResponseCode_, existing, false);
            }
            return;
        }
        OnReInvite(*existing, m);
        return;
    }
    // Only the server may bring a call: the top Via must name it.
    const auto viaIp = ParseIpv4(m.topViaHost);
    const SipAddress via{viaIp.value_or(0), static_cast<std::uint16_t>(m.topViaPort)};
    CCallLine& line = calls_.Create(m.callId);
    line.receivedInvite = m;
    line.inviteCSeq = m.cseq;
    line.localTag = SipRandom::DecimalToken();
    line.peerNumber = m.from.user;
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
    if (m.HasSdp() && Media().ApplyRemoteSdp(m.body, false, false) != 0) {
        SendResponse(m, 488, &line, false, CRetransManager::e_rt_error_to_invite);
        line.state = CCallLine::e_wait_error_ack;
        return;
    }
    line.peerUri = WithoutTag(m.from);
    line.peerTag = m.from.tag;
    line.localUri = WithoutTag(m.to);
    line.routeSet = m.recordRoutes;
    if (m.contact) {
        line.remoteTarget = m.contact->uri;
    }
    peerNumber_ = m.from.user;
    SetCurrentLine(id);
    previousLine_ = id;
    if (SendResponse(m, 180, &line, false) < 0) {
        LogError("OnInvite()", "SendTry return invalid");
        DoHangUp(0, id);
        return;
    }
    line.state = CCallLine::e_wait_user;
    UpNotify(SNotifyMsg::e_call_incoming, id, 0);
}

void SIP_Control::OnReInvite(CCallLine& line, const SipParsed& m) {
    if (m.cseq <= line.lastRequestCSeq["INVITE"]) {
        return;  // retransmission of a re-INVITE we answered (our 200 is being resent)
    }
    line.lastRequestCSeq["INVITE"] = m.cseq;
    if (line.state != CCallLine::e_talking) {
        LogError("OnInvite()", "The reinvite's state is not e_talking!");
        SendResponse(m, 491, &line, false);
        return;
    }
    if (m.contact) {
        line.remoteTarget = m.contact->uri;
    }
    if (m.HasSdp() && Media().ApplyRemoteSdp(m.body, false, false) != 0) {
        SendResponse(m, 488, &line, false, CRetransManager::e_rt_error_to_invite);
        line.state = CCallLine::e_talking_refused;
        return;
    }
    SendResponse(m, 200, &line, true, CRetransManager::e_rt_ok_to_invite);
    LogInfo("====== ", "Now UpNotify- SNotifyMsg::e_call_modify");
    UpNotify(SNotifyMsg::e_call_modify, line.lineId, 0);
}

void SIP_Control::OnAck(const SipParsed& m) {
    retrans_.AcknowledgeAck(m.callId, m.cseq);
    CCallLine* line = calls_.FindByCallId(m.callId);
    if (!line) {
        return;
    }
    const int id = line->lineId;
    if (line->state == CCallLine::e_wait_200ack && m.cseq == line->inviteCSeq) {
        if (m.HasSdp() && Media().ApplyRemoteSdp(m.body, true, false) == 0) {
            UpNotify(SNotifyMsg::e_call_modify, id, 0);
        }
        line->state = CCallLine::e_talking;
        SetCurrentLine(id);
        UpNotify(SNotifyMsg::e_call_connected, id, 0);
        UpNotify(SNotifyMsg::e_call_acked, id, 0);
    } else if (line->state == CCallLine::e_forwarded || line->state == CCallLine::e_wait_error_ack) {
        RemoveLine(id, true);
    }
}

void SIP_Control::OnCancel(const SipParsed& m) {
    CCallLine* line = calls_.FindByCallId(m.callId);
    if (!line || line->outgoing) {
        SendResponse(m, 481, nullptr, false);
        return;
    }
    const int id = line->lineId;
    SendResponse(m, 200, line, false);
    if (line->state != CCallLine::e_wait_user || m.cseq != line->inviteCSeq) {
        return;  // too late: the call was answered already (RFC 3261 9.2)
    }
    SendResponse(line->receivedInvite, 487, line, false, CRetransManager::e_rt_error_to_invite);
    const std::string number = line->peerNumber;
    RemoveLine(id, false);
    UpNotify(SNotifyMsg::e_call_fail, id, SNotifyMsg::e_code_call_aborted, &number);
    UpNotify(SNotifyMsg::e_line_released, id, 0, &number);
    lastResponseCode_ = 0;
    explicitPeer_ = SipAddress{};
}

void SIP_Control::OnBye(const SipParsed& m) {
    CCallLine* line = calls_.FindByCallId(m.callId);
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
    retrans_.RemoveCallId(line->callId);
    RemoveLine(id, false);
    UpNotify(SNotifyMsg::e_call_remote_bye, id, 0, &number);
    UpNotify(SNotifyMsg::e_line_released, id, 0, &number);
    explicitPeer_ = SipAddress{};
}

void SIP_Control::OnInfo(const SipParsed& m) {
    CCallLine* line = calls_.FindByCallId(m.callId);
    if (!line || line->state == CCallLine::e_idle || line->isRegister) {
        SendResponse(m, 481, nullptr, false);
        return;
    }
    if (m.HasSdp() && Media().ApplyRemoteSdp(m.body, false, offerer_) != 0) {
        SendResponse(m, 488, line, false);
        return;
    }
    SendResponse(m, 200, line, false);
    UpNotify(SNotifyMsg::e_info_received, line->lineId, 0);
}

void SIP_Control::OnUpdate(const SipParsed& m) {
    CCallLine* line = calls_.FindByCallId(m.callId);
    if (!line || line->state == CCallLine::e_idle || line->isRegister) {
        SendResponse(m, 481, nullptr, false);
        return;
    }
    if (!m.HasSdp()) {
        SendResponse(m, 200, line, false);
        return;
    }
    if (Media().ApplyRemoteSdp(m.body, false, false) != 0) {
        SendResponse(m, 488, line, false);
        return;
    }
    SendResponse(m, 200, line, true);
    UpNotify(SNotifyMsg::e_call_modify, line->lineId, 0);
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
            if (line && line->state == CCallLine::e_wait_200ack &&
                line->lineId > CallLineIds::kAliasCeiling) {
                const int id = line->lineId;
                const std::string number = line->peerNumber;
                SendInDialog(*line, "BYE", CRetransManager::e_rt_bye);
                RemoveLine(id, false);
                UpNotify(SNotifyMsg::e_call_no_ack, id, 0, &number);
            }
            return;
        case CRetransManager::e_rt_invite:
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
            if (line && line->state != CCallLine::e_idle) {
                EndCallWithBye(*line, 408);
            }
            return;
        default:
            if (line && (e.kind == CRetransManager::e_rt_bye || e.kind == CRetransManager::e_rt_cancel ||
                         line->state == CCallLine::e_idle || line->state == CCallLine::e_wait_error_ack ||
                         line->state == CCallLine::e_forwarded)) {
                RemoveLine(line->lineId, false);
            }
            return;
    }
}
