// SIP message decode and encode.
#include "sip/message/CSipMessage.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "app/Log.h"
#include "sip/text/SipText.h"

namespace {

// The end of the line that starts at `pos`: CR LF, LF or CR. `next` is where the next line starts.
inline int LineEnd(const char* text, int length, int pos, int& next) {
    const int e = static_cast<int>(SipText::FindLineBreak(text + pos, text + length) - text);
    next = e + 1;
    if (e < length && text[e] == '\r' && next < length && text[next] == '\n') {
        ++next;
    }
    return e;
}

void LogUnknownField(std::string_view line) {
    if (GetTalkLog() != nullptr) {
        TalkLog() << LogErrorPrefix << "Decode() unkown field " << line;
    }
}

void LogDecodeError(std::string_view message) {
    if (GetTalkLog() != nullptr) {
        LogError("Decode()", message);
    }
}

}  // namespace

CSipMessage::CSipMessage() = default;

namespace {
// A kept header record and the presence bit that says whether the message has it.
struct RecordAt {
    char table;  // 'A' or 'B'
    int index;
    SipHeader* record;
};
}  // namespace

namespace {
// The record's own Reset, called directly: the member's type is its dynamic type, so the call
// needs no dispatch and inlines.
template <typename Record>
inline void ResetRecord(Record& r) {
    r.Record::Reset();
}
}  // namespace

void CSipMessage::Reset() {
    ResetRecord(startLine);
    ResetRecord(sdp);
    ResetRecord(dtmf);
    text.Reset();
    text2.Reset();
    ResetRecord(allow);
    ResetRecord(authorization);
    ResetRecord(callId);
    ResetRecord(contact);
    ResetRecord(contentLength);
    ResetRecord(contentType);
    ResetRecord(cseq);
    ResetRecord(expires);
    ResetRecord(from);
    ResetRecord(maxForwards);
    ResetRecord(minExpires);
    ResetRecord(proxyAuthen);
    ResetRecord(proxyAuthor);
    ResetRecord(recordRoute);
    ResetRecord(require);
    ResetRecord(route);
    ResetRecord(supported);
    ResetRecord(to);
    ResetRecord(via);
    ResetRecord(wwwAuthen);
    ResetRecord(userAgent);
    ResetRecord(utInfo);
    ResetRecord(iSmartRel);
    ResetRecord(accept);
    ResetRecord(acceptEncoding);
    ResetRecord(acceptLanguage);
    ResetRecord(unsupported);
    ResetRecord(rseq);
    ResetRecord(rack);
    ResetRecord(event);
    ResetRecord(subscriptionState);
    ResetRecord(utSingleSi);
    ResetRecord(subscriptionExpires);
    ResetRecord(pAssertedId);
    ResetRecord(failReason);
    maskA_ = 0;
    maskB_ = 0;
    hasRouteSet_ = false;
    hasSdp_ = false;
    hasDtmf_ = false;
    hasText_ = false;
    hasFloorControl_ = false;
    hasBuddyControl_ = false;
    hasXpidf_ = false;
    hasPlain_ = false;
    bodyKind_ = e_body_unknown;
    mandatoryParsed_ = false;
    fieldsPending_ = false;
    received_ = false;
    authorizationAsReceived_ = false;
    proxyAuthorizationAsReceived_ = false;
    contactAsExpires_ = false;
    expiresFromContact_ = false;
    otherHeaders_.Erase();
    earlierLines_.clear();
    otherBody_.Erase();
    hasOtherBody_ = false;
}

int CSipMessage::DecodeFields() {
    const RecordAt records[] = {
        {'A', e_hA_allow, &allow},
        {'A', e_hA_authorization, &authorization},
        {'A', e_hA_call_id, &callId},
        {'A', e_hA_contact, &contact},
        {'A', e_hA_content_length, &contentLength},
        {'A', e_hA_content_type, &contentType},
        {'A', e_hA_cseq, &cseq},
        {'A', e_hA_expires, &expires},
        {'A', e_hA_from, &from},
        {'A', e_hA_max_forwards, &maxForwards},
        {'A', e_hA_min_expires, &minExpires},
        {'A', e_hA_proxy_authenticate, &proxyAuthen},
        {'A', e_hA_proxy_authorization, &proxyAuthor},
        {'A', e_hA_record_route, &recordRoute},
        {'A', e_hA_route, &route},
        {'A', e_hA_supported, &supported},
        {'A', e_hA_to, &to},
        {'A', e_hA_via, &via},
        {'A', e_hA_www_authenticate, &wwwAuthen},
        {'A', e_hA_user_agent, &userAgent},
        {'A', e_hA_x_utinfo, &utInfo},
        {'B', e_hB_rseq, &rseq},
        {'B', e_hB_rack, &rack},
        {'B', e_hB_event, &event},
        {'B', e_hB_subscription_state, &subscriptionState},
        {'B', e_hB_x_utsinglesi, &utSingleSi},
        {'B', e_hB_subscription_expires, &subscriptionExpires},
        {'B', e_hB_x_ismartrel, &failReason},
    };
    int failed = 0;
    for (const RecordAt& p : records) {
        if (mandatoryParsed_ && (p.record == &via || p.record == &from || p.record == &to ||
                                 p.record == &callId || p.record == &cseq)) {
            continue;
        }
        const bool present = p.table == 'A' ? HasA(p.index) : HasB(p.index);
        // A Contact consumed as Expires leaves its record empty.
        if (present && !p.record->text.Empty() && p.record->Decode() != 0) {
            ++failed;
            // Fields that did not parse cannot say what the line said: it goes out as it came.
            p.record->raw = true;
        }
    }
    if ((HasA(e_hA_require) || HasA(e_hA_proxy_require) || HasA(e_hA_reply_to)) && require.Decode() != 0) {
        ++failed;
        require.raw = true;
    }
    fieldsPending_ = false;
    return failed;
}

void CSipMessage::SetHasText2Kind(int bodyKind, bool on) {
    switch (bodyKind) {
        case e_body_floor_control:
            hasFloorControl_ = on;
            break;
        case e_body_buddy_control:
            hasBuddyControl_ = on;
            break;
        case e_body_xpidf:
            hasXpidf_ = on;
            break;
        case e_body_plain:
            hasPlain_ = on;
            break;
        default:
            break;
    }
}

int CSipMessage::Decode(char* message) {
    if (message == nullptr) {
        return -1;
    }
    const std::size_t n = std::strlen(message);
    return Decode(message, n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n));
}

int CSipMessage::Decode(char* message, int length) {
    maskA_ = 0;
    maskB_ = 0;
    if (message == nullptr || length <= 0) {
        return -1;
    }
    try {
        Reset();
        int bodyStart = length;
        if (DecodeHeaders(message, length, bodyStart) != 0) {
            return -1;
        }
        // Every message names its transaction and dialog; without these it cannot be handled.
        const int mandatory[] = {e_hA_via, e_hA_from, e_hA_to, e_hA_call_id, e_hA_cseq};
        for (int index : mandatory) {
            if (!HasA(index)) {
                LogDecodeError(std::string("missing ") + SipHeaderNameA(index));
                return -1;
            }
        }
        if (from.Decode() != 0 || to.Decode() != 0 || callId.Decode() != 0 || cseq.Decode() != 0 ||
            via.Decode() != 0) {
            LogDecodeError("a mandatory header does not decode");
            return -1;
        }
        mandatoryParsed_ = true;
        fieldsPending_ = true;
        received_ = true;
        // UDP framing (RFC 3261 18.3): Content-Length bytes of body, anything after them ignored;
        // without Content-Length the rest of the datagram is the body.
        int bodyLength = length - bodyStart;
        if (HasA(e_hA_content_length)) {
            if (contentLength.Decode() != 0 || contentLength.number > bodyLength) {
                LogDecodeError("bad Content-Length");
                return -1;
            }
            bodyLength = contentLength.number;
        }
        if (bodyLength > 0) {
            return DecodeBody(std::string_view(message + bodyStart, static_cast<std::size_t>(bodyLength)));
        }
        return 0;
    } catch (const std::exception&) {
        LogDecodeError("There is an excepion occured while decode sip message!");
        return -1;
    }
}

int CSipMessage::DecodeHeaders(char* message, int length, int& bodyStart) {
    int next = 0;
    const int end = LineEnd(message, length, 0, next);
    startLine.text.Assign(std::string_view(message, static_cast<std::size_t>(end)));
    if (startLine.Decode() != 0) {
        return -1;
    }
    PooledString* foldTarget = nullptr;
    int pos = next;
    bodyStart = length;
    while (pos < length) {
        const int e = LineEnd(message, length, pos, next);
        const std::string_view line(message + pos, static_cast<std::size_t>(e - pos));
        if (line.empty()) {
            bodyStart = next;
            return 0;
        }
        pos = next;
        if (SipText::IsBlank(line[0])) {
            // A folded line continues the header above it (RFC 3261 7.3.1).
            if (foldTarget != nullptr) {
                foldTarget->Append(line);
            } else {
                LogUnknownField(line);
            }
            continue;
        }
        // A header's folded lines belong to it before it is filed (RFC 3261 7.3.1), so that a rule
        // that reads its value (a Contact's expires) sees all of it, as it will once written unfolded.
        std::string unfolded;
        while (pos < length && SipText::IsBlank(message[pos])) {
            if (unfolded.empty()) {
                unfolded.assign(line);
            }
            const int fe = LineEnd(message, length, pos, next);
            unfolded.append(message + pos, static_cast<std::size_t>(fe - pos));
            pos = next;
        }
        if (!FileHeader(unfolded.empty() ? line : std::string_view(unfolded), foldTarget)) {
            return -1;
        }
    }
    return 0;
}

// A further line of a comma-separated list header continues the list of the first one (RFC 3261
// 7.3.1): "Require: 100rel" and "Require: timer" read as "Require: 100rel, timer".
void CSipMessage::KeepOtherLine(std::string_view line, PooledString*& foldTarget) {
    if (!otherHeaders_.Empty()) {
        otherHeaders_.Append("\r\n");
    }
    otherHeaders_.Append(line);
    foldTarget = &otherHeaders_;
}

void CSipMessage::KeepEarlierLine(const SipHeader& record, std::string_view line) {
    if (line.empty()) {
        return;
    }
    const std::ptrdiff_t place = reinterpret_cast<const char*>(&record) - reinterpret_cast<const char*>(this);
    earlierLines_.push_back(EarlierLine{place, PooledString(line)});
}

void CSipMessage::JoinListLine(SipHeader& record, std::string_view value, PooledString*& foldTarget) {
    record.text.Append(", ");
    record.text.Append(SipText::TrimBlanks(value));
    foldTarget = &record.text;
}

bool CSipMessage::FileHeader(std::string_view line, PooledString*& foldTarget) {
    foldTarget = nullptr;
    // The name ends at the first blank or colon; the colon may follow after blanks.
    const char* const p = line.data();
    const std::size_t size = line.size();
    const std::size_t nameEnd = static_cast<std::size_t>(SipText::FindAny<':', ' ', '\t'>(p, p + size) - p);
    std::size_t colon = nameEnd;
    while (colon < line.size() && SipText::IsBlank(line[colon])) {
        ++colon;
    }
    if (colon >= line.size() || line[colon] != ':') {
        colon = line.find(':', colon);
        if (colon == std::string_view::npos) {
            LogUnknownField(line);
            return true;
        }
    }
    const SipHeaderId id = LookupSipHeader(line.substr(0, nameEnd));
    if (id.table == 'B') {
        const bool seenB = (maskB_ & SipBit(id.index)) != 0;
        maskB_ |= SipBit(id.index);
        SipHeader* record = nullptr;
        switch (id.index) {
            case e_hB_rseq:
                record = &rseq;
                break;
            case e_hB_rack:
                record = &rack;
                break;
            case e_hB_event:
                record = &event;
                break;
            case e_hB_subscription_state:
                record = &subscriptionState;
                break;
            case e_hB_x_utsinglesi:
                record = &utSingleSi;
                break;
            case e_hB_subscription_expires:
                record = &subscriptionExpires;
                break;
            case e_hB_x_ismartrel:
                record = &failReason;
                break;
            default:
                KeepOtherLine(line, foldTarget);
                return true;
        }
        if (seenB) {
            KeepEarlierLine(*record, record->text.View());
        }
        record->text.Assign(line);
        foldTarget = &record->text;
        return true;
    }
    if (id.table != 'A') {
        LogUnknownField(line);
        KeepOtherLine(line, foldTarget);
        return true;
    }
    const std::uint32_t bit = SipBit(id.index);
    const bool seen = (maskA_ & bit) != 0;
    maskA_ |= bit;
    SipHeader* record = nullptr;
    switch (id.index) {
        case e_hA_call_id:
        case e_hA_content_length:
        case e_hA_cseq:
        case e_hA_from:
        case e_hA_to:
            // Two values of a single-value header make the message ambiguous (RFC 4475 3.3.8, 3.3.9).
            if (seen) {
                LogDecodeError(std::string("repeated ") + SipHeaderNameA(id.index));
                return false;
            }
            record = id.index == e_hA_call_id          ? static_cast<SipHeader*>(&callId)
                     : id.index == e_hA_content_length ? static_cast<SipHeader*>(&contentLength)
                     : id.index == e_hA_cseq           ? static_cast<SipHeader*>(&cseq)
                     : id.index == e_hA_from           ? static_cast<SipHeader*>(&from)
                                                       : static_cast<SipHeader*>(&to);
            break;
        case e_hA_allow:
            record = &allow;
            break;
        case e_hA_authorization:
            record = &authorization;
            break;
        case e_hA_contact: {
            // A Contact that carries expires is the registrar's word on our binding: it becomes
            // the Expires value and the Contact itself is not kept.
            const std::string_view value = line.substr(colon + 1);
            const std::size_t gt = value.find('>');
            const std::string_view params =
                value.find('<') != std::string_view::npos && gt != std::string_view::npos
                    ? value.substr(gt + 1)
                    : value;
            std::string_view expiresValue;
            std::uint64_t seconds;
            if (SipText::FindParam(params, "expires", expiresValue) &&
                SipText::ParseUnsigned(expiresValue, 10, 2147483647u, seconds)) {
                if ((maskA_ & SipBit(e_hA_expires)) != 0 && !expiresFromContact_) {
                    KeepEarlierLine(expires, expires.text.View());
                }
                // The line itself is still written back as it came.
                KeepOtherLine(line, foldTarget);
                contactAsExpires_ = contact.text.Empty();
                expiresFromContact_ = true;
                maskA_ |= SipBit(e_hA_expires);
                expires.Reset();
                expires.text.Assign("Expires: ");
                expires.text.Append(expiresValue);
                expires.number = static_cast<int>(seconds);
                return true;
            }
            record = &contact;
            break;
        }
        case e_hA_content_type:
            record = &contentType;
            break;
        case e_hA_expires:
            record = &expires;
            break;
        case e_hA_max_forwards:
            record = &maxForwards;
            break;
        case e_hA_min_expires:
            record = &minExpires;
            break;
        case e_hA_proxy_authenticate:
            record = &proxyAuthen;
            break;
        case e_hA_proxy_authorization:
            record = &proxyAuthor;
            break;
        case e_hA_proxy_require:
        case e_hA_reply_to: {
            // These share the Require record, but never push aside the option tags of a Require
            // line, which the user agent must honour. The record is written as Require only, so
            // the line itself is also kept as it came.
            KeepOtherLine(line, foldTarget);
            if ((maskA_ & SipBit(e_hA_require)) == 0) {
                require.text.Assign(line);
            }
            return true;
        }
        case e_hA_require:
            if (seen) {
                JoinListLine(require, line.substr(colon + 1), foldTarget);
                return true;
            }
            record = &require;
            break;
        case e_hA_record_route:
            hasRouteSet_ = true;
            if (!seen) {
                recordRoute.text.Assign(line);
                const std::size_t lt = line.find('<');
                recordRoute.firstPart.Assign(lt == std::string_view::npos ? std::string_view()
                                                                          : line.substr(lt));
                foldTarget = &recordRoute.text;
            } else {
                recordRoute.secondPart.Append(line);
                recordRoute.secondPart.Append("\r\n");
            }
            return true;
        case e_hA_route:
            // Every Route line counts: further ones continue the list of the first.
            if (seen) {
                JoinListLine(route, line.substr(colon + 1), foldTarget);
                return true;
            }
            record = &route;
            break;
        case e_hA_supported:
            if (seen) {
                JoinListLine(supported, line.substr(colon + 1), foldTarget);
                return true;
            }
            record = &supported;
            break;
        case e_hA_via:
            if (!seen) {
                via.text.Assign(line);
                foldTarget = &via.text;
            } else {
                if (!via.furtherVias.Empty()) {
                    via.furtherVias.Append("\r\n");
                }
                via.furtherVias.Append(line);
                foldTarget = &via.furtherVias;
            }
            return true;
        case e_hA_www_authenticate:
            record = &wwwAuthen;
            break;
        case e_hA_user_agent:
            record = &userAgent;
            break;
        case e_hA_x_utinfo:
            record = &utInfo;
            break;
        default:
            KeepOtherLine(line, foldTarget);  // known, not kept
            return true;
    }
    if (record == &expires && expiresFromContact_) {
        // The binding's own expiry (from the Contact) stays the value; this line is kept as it
        // came, where a line before the Contact would be.
        KeepEarlierLine(expires, line);
        return true;
    }
    if (seen) {
        // A record keeps the last of its lines; the earlier one is not lost.
        KeepEarlierLine(*record, record->text.View());
    }
    if (record == &contact) {
        contactAsExpires_ = false;
    }
    record->text.Assign(line);
    foldTarget = &record->text;
    return true;
}

int CSipMessage::DecodeBody(std::string_view body) {
    if (contentType.Decode() != 0) {
        LogDecodeError("ContentType.Decode()");
        return -1;
    }
    bodyKind_ = contentType.bodyKind;
    switch (bodyKind_) {
        case e_body_sdp:
            hasSdp_ = true;
            return sdp.Decode(body);
        case e_body_dtmf_relay:
            hasDtmf_ = dtmf.Decode(body) == 0;
            return 0;
        case e_body_text:
            hasText_ = text.text.Assign(body);
            return 0;
        case e_body_floor_control:
        case e_body_xpidf:
        case e_body_buddy_control:
        case e_body_plain:
            SetHasText2Kind(bodyKind_, text2.text.Assign(body));
            return 0;
        default:
            LogDecodeError("Unknown content type found!");
            hasOtherBody_ = otherBody_.Assign(body);
            return 0;
    }
}

namespace {

// The line a record would be written as (its text rebuilt from its fields), without CR LF.
template <typename Record>
std::string_view RebuiltLine(Record& r) {
    r.Encode(nullptr, 0);
    std::string_view t = r.text.View();
    return t.size() >= 2 && t.substr(t.size() - 2) == "\r\n" ? t.substr(0, t.size() - 2) : t;
}

template <typename Record>
bool Restatable(const Record& r) {
    Record first = r;
    const std::string_view line = RebuiltLine(first);
    Record again = r;
    again.Reset();
    again.text.Assign(line);
    return again.Decode() == 0 && RebuiltLine(again) == line;
}

// Whether the record's own line decodes (credentials of a scheme other than Digest do not).
template <typename Record>
bool Decodes(const Record& r) {
    Record copy = r;
    return copy.Decode() == 0;
}

template <typename Record>
void KeepIfUnrestatable(Record& r) {
    if (!r.raw && !r.text.Empty() && !Restatable(r)) {
        r.raw = true;
    }
}

}  // namespace

void CSipMessage::KeepUnrestatableLines() {
    KeepIfUnrestatable(startLine);
    KeepIfUnrestatable(from);
    KeepIfUnrestatable(to);
    KeepIfUnrestatable(cseq);
    KeepIfUnrestatable(callId);
    KeepIfUnrestatable(via);
    KeepIfUnrestatable(contact);
    KeepIfUnrestatable(maxForwards);
    KeepIfUnrestatable(expires);
    KeepIfUnrestatable(allow);
    // Credentials are never written raw (a kept record must not send stale ones): a received
    // line they cannot restate is written by Encode itself.
    authorizationAsReceived_ =
        !authorization.text.Empty() && (!Decodes(authorization) || !Restatable(authorization));
    proxyAuthorizationAsReceived_ =
        !proxyAuthor.text.Empty() && (!Decodes(proxyAuthor) || !Restatable(proxyAuthor));
    KeepIfUnrestatable(wwwAuthen);
    KeepIfUnrestatable(proxyAuthen);
    KeepIfUnrestatable(userAgent);
    KeepIfUnrestatable(supported);
    KeepIfUnrestatable(require);
    KeepIfUnrestatable(recordRoute);
    KeepIfUnrestatable(route);
    KeepIfUnrestatable(utInfo);
    KeepIfUnrestatable(rseq);
    KeepIfUnrestatable(rack);
    KeepIfUnrestatable(event);
    KeepIfUnrestatable(subscriptionState);
    KeepIfUnrestatable(utSingleSi);
    KeepIfUnrestatable(minExpires);
    KeepIfUnrestatable(subscriptionExpires);
    KeepIfUnrestatable(contentType);
}

int CSipMessage::EncodeBody(char* scratch, int size) {
    if (hasSdp_) {
        return sdp.Encode(scratch, size);
    }
    if (hasDtmf_) {
        return dtmf.Encode(scratch, size < 1024 ? size : 1024);
    }
    if (hasText_) {
        return text.Encode(scratch, size < 1024 ? size : 1024);
    }
    if (HasText2()) {
        return text2.Encode(scratch, size);
    }
    if (hasOtherBody_) {
        if (otherBody_.Length() > size) {
            return -1;
        }
        std::memcpy(scratch, otherBody_.Data(), static_cast<std::size_t>(otherBody_.Length()));
        return otherBody_.Length();
    }
    return 0;
}

int CSipMessage::Encode(char* buffer, int size, bool compact) {
    if (buffer == nullptr || size <= 0) {
        return -1;
    }
    if (fieldsPending_) {
        // Records rebuild their lines from their fields: a received line is parsed first.
        DecodeFields();
    }
    if (received_) {
        KeepUnrestatableLines();
    }
    char body[kMaxMessage];
    const int bodyLength = EncodeBody(body, sizeof body);
    if (bodyLength < 0) {
        return -1;
    }
    int pos = 0;
    auto put = [&](SipHeader& header) {
        if (pos < 0) {
            return;
        }
        const int n = header.Encode(buffer + pos, size - pos, compact);
        pos = n < 0 ? -1 : pos + n;
    };
    put(startLine);
    put(from);
    put(to);
    put(cseq);
    put(callId);
    put(via);
    const RecordAt optional[] = {
        {'A', e_hA_contact, &contact},
        {'A', e_hA_max_forwards, &maxForwards},
        {'A', e_hA_expires, &expires},
        {'A', e_hA_allow, &allow},
        {'A', e_hA_authorization, &authorization},
        {'A', e_hA_www_authenticate, &wwwAuthen},
        {'A', e_hA_proxy_authenticate, &proxyAuthen},
        {'A', e_hA_proxy_authorization, &proxyAuthor},
        {'A', e_hA_user_agent, &userAgent},
        {'A', e_hA_supported, &supported},
        {'A', e_hA_require, &require},
        {'A', e_hA_record_route, &recordRoute},
        {'A', e_hA_route, &route},
        {'A', e_hA_x_utinfo, &utInfo},
        {'B', e_hB_rseq, &rseq},
        {'B', e_hB_rack, &rack},
        {'B', e_hB_event, &event},
        {'B', e_hB_subscription_state, &subscriptionState},
        {'B', e_hB_x_utsinglesi, &utSingleSi},
        {'A', e_hA_min_expires, &minExpires},
        {'B', e_hB_subscription_expires, &subscriptionExpires},
        {'B', e_hB_x_ismartrel, &failReason},
    };
    auto putLines = [&](const PooledString& lines) {
        if (lines.Empty() || pos < 0) {
            return;
        }
        const int n = lines.Length();
        if (size - pos < n + 2) {
            pos = -1;
            return;
        }
        std::memcpy(buffer + pos, lines.Data(), static_cast<std::size_t>(n));
        pos += n;
        buffer[pos++] = '\r';
        buffer[pos++] = '\n';
    };
    if (!earlierLines_.empty()) {
        std::vector<const EarlierLine*> order;
        order.reserve(earlierLines_.size());
        for (const EarlierLine& e : earlierLines_) {
            order.push_back(&e);
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const EarlierLine* a, const EarlierLine* b) { return a->record < b->record; });
        for (const EarlierLine* e : order) {
            putLines(e->line);
        }
    }
    for (const RecordAt& o : optional) {
        if (o.record == &contact && contactAsExpires_ && contact.text.Empty()) {
            continue;  // the Contact line is among the other headers
        }
        if (o.record == &expires && expiresFromContact_) {
            continue;  // the value of that Contact line, which says it itself
        }
        if ((o.record == &authorization && authorizationAsReceived_) ||
            (o.record == &proxyAuthor && proxyAuthorizationAsReceived_)) {
            if (HasA(o.index)) {
                putLines(o.record->text);
            }
            continue;
        }
        if (o.table == 'A' ? HasA(o.index) : HasB(o.index)) {
            put(*o.record);
        }
    }
    putLines(otherHeaders_);
    contentLength.raw = false;
    contentLength.number = bodyLength;
    put(contentLength);
    if (HasA(e_hA_content_type)) {
        put(contentType);
    }
    // The blank line, the body and a terminating NUL must all fit.
    if (pos < 0 || size - pos < 2 + bodyLength + 1) {
        return -1;
    }
    buffer[pos++] = '\r';
    buffer[pos++] = '\n';
    if (bodyLength > 0) {
        std::memcpy(buffer + pos, body, static_cast<std::size_t>(bodyLength));
        pos += bodyLength;
    }
    buffer[pos] = '\0';
    return pos;
}
