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
    // FindLineBreak returns the first CR or LF at or after `pos`, as an offset e into the text.
    // The next line starts one byte later, or two bytes later when the break is a CR immediately
    // followed by an LF.
    const int e = static_cast<int>(SipText::FindLineBreak(text + pos, text + length) - text);
    next = e + 1;
    // Only the pair CR LF takes two bytes; a lone LF or a lone CR takes one. The bound checks keep
    // both reads inside `length`. For example, with "To: x\r\nVia" and pos 0, e is 5 and next is
    // 7.
    if (e < length && text[e] == '\r' && next < length && text[next] == '\n') {
        ++next;
    }
    return e;
}

// Writes nothing when no talk log has been set up, so decoding works the same without logging.
void LogUnknownField(std::string_view line) {
    if (GetTalkLog() != nullptr) {
        TalkLog() << LogErrorPrefix << "Decode() unkown field " << line;
    }
}

// Decode errors are reported only when a talk log exists; the return codes stay the same either
// way.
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
    // Selects which presence mask the index is tested against: HasA for 'A', HasB for 'B'.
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
    // Every record, the body holders, the presence masks and the received-text bookkeeping go back
    // to the empty state. Decode calls this first, so an object can be reused for the next
    // message.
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
    // Clearing both masks makes every HasA and HasB false, so Encode writes only the mandatory
    // lines until headers are filed again.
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
    received_ = false;
    contactAsExpires_ = false;
    expiresFromContact_ = false;
    otherHeaders_.Erase();
    // Starts true; Decode refuses the message when it is false after the header lines have been
    // filed.
    allKept_ = true;
    hasOtherBody_ = false;
    // Clearing these stops EncodeReceived of a reused object from writing back lines or a body
    // from the previous message.
    receivedText_.clear();
    receivedLines_.clear();
    ownedMask_ = 0;
    receivedBody_ = Span();
    receivedBodyFlags_ = 0;
}

int CSipMessage::DecodeFields() {
    // Decodes every present record that is not yet decoded, and returns how many failed. The
    // failed ones are not dropped but written out as they came.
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
        // After Decode has decoded the five mandatory headers, they are skipped here so they are
        // not decoded a second time.
        if (mandatoryParsed_ && (p.record == &via || p.record == &from || p.record == &to ||
                                 p.record == &callId || p.record == &cseq)) {
            continue;
        }
        // The table entry says which of the two presence masks holds the header's bit.
        const bool present = p.table == 'A' ? HasA(p.index) : HasB(p.index);
        // A Contact consumed as Expires leaves its record empty.
        if (present && !p.record->text.Empty() && p.record->Decode() != 0) {
            ++failed;
            // Fields that did not parse cannot say what the line said: it goes out as it came.
            p.record->raw = true;
        }
    }
    // The Require record also stands in for Proxy-Require and Reply-To lines (see FileHeader), so
    // the bit of any of the three makes it decode.
    if ((HasA(e_hA_require) || HasA(e_hA_proxy_require) || HasA(e_hA_reply_to)) && require.Decode() != 0) {
        ++failed;
        require.raw = true;
    }
    return failed;
}

void CSipMessage::SetHasText2Kind(int bodyKind, bool on) {
    // The four text2 body kinds share the text2 holder; each kind has its own presence flag. Any
    // other kind changes nothing.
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
    // A null pointer is refused here; an empty string reaches the length overload as 0 and is
    // refused there.
    if (message == nullptr) {
        return -1;
    }
    const std::size_t n = std::strlen(message);
    // The length is capped to fit an int, so a longer string is read only up to its first
    // 0x7fffffff bytes.
    return Decode(message, n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n));
}

int CSipMessage::Decode(char* message, int length) {
    // The masks are cleared before the argument checks, so a refused call leaves no presence bits
    // from an earlier message.
    maskA_ = 0;
    maskB_ = 0;
    if (message == nullptr || length <= 0) {
        return -1;
    }
    try {
        // Reset runs inside the try block, so an exception it raises also ends in -1.
        Reset();
        // The message as it came: received lines and the body are written back from here.
        receivedText_.assign(message, static_cast<std::size_t>(length));
        // Starts at `length`, which means no body. It stays there when no blank line ends the
        // headers.
        int bodyStart = length;
        if (DecodeHeaders(message, length, bodyStart) != 0) {
            return -1;
        }
        if (!allKept_) {
            // Handling the message with a header set missing lines would answer, route or
            // authenticate it wrongly: it is refused instead.
            LogDecodeError("a header line could not be kept");
            return -1;
        }
        // Every message names its transaction and dialog; without these it cannot be handled.
        const int mandatory[] = {e_hA_via, e_hA_from, e_hA_to, e_hA_call_id, e_hA_cseq};
        // Each of the five is checked by its presence bit; the first one missing is logged by name
        // and refuses the message.
        for (int index : mandatory) {
            if (!HasA(index)) {
                LogDecodeError(std::string("missing ") + SipHeaderNameA(index));
                return -1;
            }
        }
        // These are decoded at once because the rest of the message cannot be handled without
        // them. Any failure refuses the message.
        if (from.Decode() != 0 || to.Decode() != 0 || callId.Decode() != 0 || cseq.Decode() != 0 ||
            via.Decode() != 0) {
            LogDecodeError("a mandatory header does not decode");
            return -1;
        }
        // Lets DecodeFields skip the five headers already decoded. received_ makes Encode go
        // through EncodeReceived.
        mandatoryParsed_ = true;
        received_ = true;
        // Takes a snapshot of each owner's received text, so that encoding can later tell which
        // records the program has changed.
        RememberReceivedRecords();
        // UDP framing (RFC 3261 18.3): Content-Length bytes of body, anything after them ignored;
        // without Content-Length the rest of the datagram is the body.
        int bodyLength = length - bodyStart;
        // A Content-Length larger than the bytes after the blank line is refused; a smaller one
        // cuts the body short. For example, 300 bytes after the blank line with Content-Length 120
        // gives a 120-byte body.
        if (HasA(e_hA_content_length)) {
            if (contentLength.Decode() != 0 || contentLength.number > bodyLength) {
                LogDecodeError("bad Content-Length");
                return -1;
            }
            bodyLength = contentLength.number;
        }
        if (bodyLength > 0) {
            // The span is an offset into the message. It is equally valid in receivedText_, which
            // starts as a byte copy of it.
            receivedBody_ =
                Span{static_cast<std::uint32_t>(bodyStart), static_cast<std::uint32_t>(bodyLength)};
            const int result =
                DecodeBody(std::string_view(message + bodyStart, static_cast<std::size_t>(bodyLength)));
            // The body flags and DTMF values as received; BodyAsReceived compares against them to
            // decide whether the body can go out unchanged.
            receivedBodyFlags_ = BodyFlags();
            receivedDtmf_[0] = dtmf.signal;
            receivedDtmf_[1] = dtmf.volume;
            receivedDtmf_[2] = dtmf.duration;
            // A body that fails to decode (an SDP error) fails the whole call, though the headers
            // stay filed.
            return result;
        }
        return 0;
    } catch (const std::exception&) {
        LogDecodeError("There is an excepion occured while decode sip message!");
        return -1;
    }
}

int CSipMessage::DecodeHeaders(char* message, int length, int& bodyStart) {
    int next = 0;
    // The start line is everything up to the first line break; it is kept raw under its own owner.
    const int end = LineEnd(message, length, 0, next);
    Kept(startLine.text.Assign(std::string_view(message, static_cast<std::size_t>(end))));
    startLine.raw = true;
    receivedLines_.push_back(ReceivedLine{Span{0, static_cast<std::uint32_t>(end)}, kStartLine});
    if (startLine.Decode() != 0) {
        return -1;
    }
    // The string that a folded line after the last filed header would be appended to; FileHeader
    // sets it for each header it keeps.
    PooledString* foldTarget = nullptr;
    int pos = next;
    bodyStart = length;
    // Running out of text without a blank line returns 0 with bodyStart still at `length`, so
    // there is no body.
    while (pos < length) {
        const int e = LineEnd(message, length, pos, next);
        const std::string_view line(message + pos, static_cast<std::size_t>(e - pos));
        // The empty line that ends the headers; the body starts right after its line break.
        if (line.empty()) {
            bodyStart = next;
            return 0;
        }
        pos = next;
        // The inner loop below takes every blank-started line that follows a header. A
        // blank-started line met here has no header of its own to join, and it is not recorded in
        // receivedLines_.
        if (SipText::IsBlank(line[0])) {
            // A folded line continues the header above it (RFC 3261 7.3.1).
            if (foldTarget != nullptr) {
                Kept(foldTarget->Append(line));
            } else {
                LogUnknownField(line);
            }
            continue;
        }
        // A header's folded lines belong to it before it is filed (RFC 3261 7.3.1), so that a rule
        // that reads its value (a Contact's expires) sees all of it, as it will once written unfolded.
        std::string unfolded;
        // Joins each continuation line onto the header, keeping its leading blanks and dropping
        // its line break. For example, "Subject: a" followed by " b" becomes "Subject: a b".
        while (pos < length && SipText::IsBlank(message[pos])) {
            // The first line is copied only when a continuation exists, so unfolded headers cost
            // no allocation.
            if (unfolded.empty()) {
                unfolded.assign(line);
            }
            const int fe = LineEnd(message, length, pos, next);
            unfolded.append(message + pos, static_cast<std::size_t>(fe - pos));
            pos = next;
        }
        // The offset into the message is the same offset into receivedText_.
        Span kept{static_cast<std::uint32_t>(line.data() - message), static_cast<std::uint32_t>(line.size())};
        if (!unfolded.empty()) {
            // The joined line is what is written back.
            kept = Span{static_cast<std::uint32_t>(receivedText_.size()),
                        static_cast<std::uint32_t>(unfolded.size())};
            receivedText_.append(unfolded);
        }
        Owner owner = kOther;
        // FileHeader refuses only a repeated single-value header; that refuses the whole message.
        if (!FileHeader(unfolded.empty() ? line : std::string_view(unfolded), foldTarget, owner)) {
            return -1;
        }
        // Lines still owned by kOther are written back byte for byte by EncodeReceived. Owned
        // lines may instead be replaced by their record.
        receivedLines_.push_back(ReceivedLine{kept, owner});
    }
    return 0;
}

// A further line of a comma-separated list header continues the list of the first one (RFC 3261
// 7.3.1): "Require: 100rel" and "Require: timer" read as "Require: 100rel, timer".
void CSipMessage::KeepOtherLine(std::string_view line, PooledString*& foldTarget) {
    // The unowned lines form one block joined by CR LF, with no break after the last one; Encode's
    // putLines adds the final CR LF.
    if (!otherHeaders_.Empty()) {
        Kept(otherHeaders_.Append("\r\n"));
    }
    Kept(otherHeaders_.Append(line));
    // Points foldTarget at the whole block, so a continuation is appended to the end of the line
    // just added.
    foldTarget = &otherHeaders_;
}

void CSipMessage::GiveUpLines(Owner owner) {
    // Hands the owner's earlier lines over to kOther, so they are written back as they came. The
    // record then stands only for its newest line.
    for (ReceivedLine& l : receivedLines_) {
        if (l.owner == owner) {
            l.owner = kOther;
        }
    }
}

void CSipMessage::JoinListLine(SipHeader& record, std::string_view value, PooledString*& foldTarget) {
    // For example, "Require: 100rel" followed by "Require: timer" leaves the record text "Require:
    // 100rel, timer". The second line keeps the list's owner, so RememberReceivedRecords sees
    // several lines for it.
    Kept(record.text.Append(", ") && record.text.Append(SipText::TrimBlanks(value)));
    foldTarget = &record.text;
}

bool CSipMessage::FileHeader(std::string_view line, PooledString*& foldTarget, Owner& owner) {
    // Cleared first, so a line that is not kept cannot receive continuations meant for the header
    // before it.
    foldTarget = nullptr;
    // The name ends at the first blank or colon; the colon may follow after blanks.
    const char* const p = line.data();
    const std::size_t size = line.size();
    // Stops at the first colon, space or tab, so "Via : x" gives the name "Via".
    const std::size_t nameEnd = static_cast<std::size_t>(SipText::FindAny<':', ' ', '\t'>(p, p + size) - p);
    std::size_t colon = nameEnd;
    while (colon < line.size() && SipText::IsBlank(line[colon])) {
        ++colon;
    }
    // When something other than blanks comes before the colon, the first colon further on is
    // taken. A line with no colon at all is logged, not filed, and is still written back as
    // received, since its owner stays kOther.
    if (colon >= line.size() || line[colon] != ':') {
        colon = line.find(':', colon);
        if (colon == std::string_view::npos) {
            LogUnknownField(line);
            return true;
        }
    }
    // Looks up only the name before any blanks; the table tells which mask and switch handle the
    // header.
    const SipHeaderId id = LookupSipHeader(line.substr(0, nameEnd));
    if (id.table == 'B') {
        // The seen test is read before the bit is set, so it is true only for a second or later
        // line.
        const bool seenB = (maskB_ & SipBit(id.index)) != 0;
        maskB_ |= SipBit(id.index);
        switch (id.index) {
            case e_hB_rseq:
                owner = kRSeq;
                break;
            case e_hB_rack:
                owner = kRAck;
                break;
            case e_hB_event:
                owner = kEvent;
                break;
            case e_hB_subscription_state:
                owner = kSubscriptionState;
                break;
            case e_hB_x_utsinglesi:
                owner = kUtSingleSi;
                break;
            case e_hB_subscription_expires:
                owner = kSubscriptionExpires;
                break;
            case e_hB_x_ismartrel:
                owner = kFailReason;
                break;
            default:
                // A known B-table header that has no record here is kept with the other lines.
                KeepOtherLine(line, foldTarget);
                return true;
        }
        if (seenB) {
            GiveUpLines(owner);  // the record keeps the last of its lines; the earlier one is not lost
        }
        SipHeader* record = RecordOf(owner);
        // The record text holds the whole line, name included, so writing it raw gives back the
        // received line.
        Kept(record->text.Assign(line));
        record->raw = true;
        foldTarget = &record->text;
        return true;
    }
    // A name in neither table is logged and kept among the other lines, so it is not lost.
    if (id.table != 'A') {
        LogUnknownField(line);
        KeepOtherLine(line, foldTarget);
        return true;
    }
    const std::uint32_t bit = SipBit(id.index);
    // The test comes before the bit is set, so only a repeat sets `seen`.
    const bool seen = (maskA_ & bit) != 0;
    maskA_ |= bit;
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
            // Picks the owner of the one header among the five that matched; To is the last case
            // left.
            owner = id.index == e_hA_call_id          ? kCallId
                    : id.index == e_hA_content_length ? kContentLength
                    : id.index == e_hA_cseq           ? kCSeq
                    : id.index == e_hA_from           ? kFrom
                                                      : kTo;
            break;
        case e_hA_allow:
            owner = kAllow;
            break;
        case e_hA_authorization:
            owner = kAuthorization;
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
            // The value must be decimal and at most 2147483647, so the cast to int below cannot
            // overflow.
            if (SipText::FindParam(params, "expires", expiresValue) &&
                SipText::ParseUnsigned(expiresValue, 10, 2147483647u, seconds)) {
                // An Expires line before it stays as it came; the line itself too.
                GiveUpLines(kExpires);
                KeepOtherLine(line, foldTarget);
                // True only when no Contact record was filed before. Encode then skips the empty
                // Contact record, and the line goes out among the other headers.
                contactAsExpires_ = contact.text.Empty();
                expiresFromContact_ = true;
                // Sets the Expires bit by hand: the record is built from the Contact parameter,
                // not from an Expires line.
                maskA_ |= SipBit(e_hA_expires);
                expires.Reset();
                Kept(expires.text.Assign("Expires: ") && expires.text.Append(expiresValue));
                expires.number = static_cast<int>(seconds);
                return true;
            }
            owner = kContact;
            break;
        }
        case e_hA_content_type:
            owner = kContentType;
            break;
        case e_hA_expires:
            // Once a Contact has given the expiry, a later Expires line does not overwrite it. The
            // line keeps owner kOther and is written back unchanged.
            if (expiresFromContact_) {
                // The binding's own expiry (from the Contact) stays the value; this line is kept
                // as it came.
                return true;
            }
            owner = kExpires;
            break;
        case e_hA_max_forwards:
            owner = kMaxForwards;
            break;
        case e_hA_min_expires:
            owner = kMinExpires;
            break;
        case e_hA_proxy_authenticate:
            owner = kProxyAuthen;
            break;
        case e_hA_proxy_authorization:
            owner = kProxyAuthor;
            break;
        case e_hA_proxy_require:
        case e_hA_reply_to: {
            // These share the Require record, but never push aside the option tags of a Require
            // line, which the user agent must honour. The record is written as Require only, so
            // the line itself is also kept as it came.
            KeepOtherLine(line, foldTarget);
            // Fills the record only when no Require line came first. A later Require line replaces
            // it through the ordinary path, because this case never sets the Require bit.
            if ((maskA_ & SipBit(e_hA_require)) == 0) {
                Kept(require.text.Assign(line));
                require.raw = true;
            }
            return true;
        }
        case e_hA_require:
        case e_hA_route:
        case e_hA_supported: {
            // Every line counts: further ones continue the list of the first (RFC 3261 7.3.1).
            SValueHeader& list = id.index == e_hA_require ? static_cast<SValueHeader&>(require)
                                 : id.index == e_hA_route ? static_cast<SValueHeader&>(route)
                                                          : static_cast<SValueHeader&>(supported);
            owner = id.index == e_hA_require ? kRequire : id.index == e_hA_route ? kRoute : kSupported;
            // A repeated list line is joined into the record instead of replacing it; its received
            // line still carries the list's owner.
            if (seen) {
                JoinListLine(list, line.substr(colon + 1), foldTarget);
                return true;
            }
            break;
        }
        case e_hA_record_route:
            // Set for any Record-Route line, so the dialog knows a route set was received.
            hasRouteSet_ = true;
            owner = kRecordRoute;
            if (!seen) {
                Kept(recordRoute.text.Assign(line));
                recordRoute.raw = true;
                // firstPart runs from the first '<' to the end of the line; it is empty when the
                // line has none.
                const std::size_t lt = line.find('<');
                Kept(recordRoute.firstPart.Assign(lt == std::string_view::npos ? std::string_view()
                                                                               : line.substr(lt)));
                foldTarget = &recordRoute.text;
            } else {
                // Every line counts: a route set missing one would send our requests past a proxy.
                Kept(recordRoute.secondPart.Append(line) && recordRoute.secondPart.Append("\r\n"));
            }
            return true;
        case e_hA_via:
            owner = kVia;
            if (!seen) {
                Kept(via.text.Assign(line));
                via.raw = true;
                foldTarget = &via.text;
            } else {
                // Further Via lines are joined by CR LF with no break after the last, the same
                // layout as the other-headers block.
                if (!via.furtherVias.Empty()) {
                    Kept(via.furtherVias.Append("\r\n"));
                }
                Kept(via.furtherVias.Append(line));
                foldTarget = &via.furtherVias;
            }
            return true;
        case e_hA_www_authenticate:
            owner = kWwwAuthen;
            break;
        case e_hA_user_agent:
            owner = kUserAgent;
            break;
        case e_hA_x_utinfo:
            owner = kUtInfo;
            break;
        default:
            KeepOtherLine(line, foldTarget);  // known, not kept
            return true;
    }
    if (seen) {
        // A record keeps the last of its lines; the earlier one is not lost.
        GiveUpLines(owner);
    }
    // A real Contact line cancels the earlier switch, so Encode writes the Contact record again.
    if (owner == kContact) {
        contactAsExpires_ = false;
    }
    SipHeader* record = RecordOf(owner);
    // Every remaining owned header keeps only its latest line, stored raw until the program
    // changes it.
    Kept(record->text.Assign(line));
    record->raw = true;
    foldTarget = &record->text;
    return true;
}

int CSipMessage::DecodeBody(std::string_view body) {
    // Content-Type is decoded only when there is a body; if it does not decode, the message is
    // refused.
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
            // A DTMF body that does not decode only leaves hasDtmf_ false; the message is still
            // accepted.
            hasDtmf_ = dtmf.Decode(body) == 0;
            return 0;
        case e_body_text:
            // The presence flag is the result of the assignment, so a body that could not be
            // stored counts as absent.
            hasText_ = text.text.Assign(body);
            return 0;
        case e_body_floor_control:
        case e_body_xpidf:
        case e_body_buddy_control:
        case e_body_plain:
            SetHasText2Kind(bodyKind_, text2.text.Assign(body));
            return 0;
        // An unknown body type is logged but accepted. It lives only in receivedText_ and
        // EncodeBody copies it back byte for byte.
        default:
            LogDecodeError("Unknown content type found!");
            hasOtherBody_ = true;
            return 0;
    }
}

int CSipMessage::EncodeBody(char* scratch, int size) {
    // Only one body is written, chosen in this order: SDP, DTMF, text, text2, then a received
    // unknown body. With none of them the length is 0.
    if (hasSdp_) {
        return sdp.Encode(scratch, size);
    }
    if (hasDtmf_) {
        // DTMF and plain text bodies are limited to 1024 bytes whatever room the caller gives.
        return dtmf.Encode(scratch, size < 1024 ? size : 1024);
    }
    if (hasText_) {
        return text.Encode(scratch, size < 1024 ? size : 1024);
    }
    if (HasText2()) {
        return text2.Encode(scratch, size);
    }
    if (hasOtherBody_) {
        const std::string_view body = ReceivedBody();
        // The received body does not fit the scratch space: -1, and the caller's encode fails.
        if (body.size() > static_cast<std::size_t>(size)) {
            return -1;
        }
        std::memcpy(scratch, body.data(), body.size());
        return static_cast<int>(body.size());
    }
    return 0;
}

int CSipMessage::Encode(char* buffer, int size, bool compact) {
    if (buffer == nullptr || size <= 0) {
        return -1;
    }
    // A received message is written back from its received lines, so untouched headers keep their
    // exact form.
    if (received_) {
        return EncodeReceived(buffer, size, compact);
    }
    // The body is encoded first because Content-Length, which comes before it, must state its
    // size.
    char body[kMaxMessage];
    const int bodyLength = EncodeBody(body, sizeof body);
    if (bodyLength < 0) {
        return -1;
    }
    int pos = 0;
    // After the first write that does not fit, pos is -1 and every later put does nothing. The
    // final size check then returns -1.
    auto put = [&](SipHeader& header) {
        if (pos < 0) {
            return;
        }
        const int n = header.Encode(buffer + pos, size - pos, compact);
        pos = n < 0 ? -1 : pos + n;
    };
    // These six are written with no presence check; Decode refuses any received message that lacks
    // one of the mandatory five.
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
    // Copies the other-headers block and adds the CR LF that the block leaves off its last line;
    // it needs n + 2 bytes.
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
    for (const RecordAt& o : optional) {
        if (o.record == &contact && contactAsExpires_ && contact.text.Empty()) {
            continue;  // the Contact line is among the other headers
        }
        if (o.record == &expires && expiresFromContact_) {
            continue;  // the value of that Contact line, which says it itself
        }
        if (o.table == 'A' ? HasA(o.index) : HasB(o.index)) {
            put(*o.record);
        }
    }
    putLines(otherHeaders_);
    // Clearing raw makes the record write the number, which is set to the length of the body just
    // encoded.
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
    // The NUL is written but not counted in the returned length.
    buffer[pos] = '\0';
    return pos;
}

SipHeader* CSipMessage::RecordOf(Owner owner) {
    // Maps each owner to its record; kOther and any unknown value give nullptr, which callers must
    // not dereference.
    switch (owner) {
        case kStartLine:
            return &startLine;
        case kFrom:
            return &from;
        case kTo:
            return &to;
        case kCSeq:
            return &cseq;
        case kCallId:
            return &callId;
        case kVia:
            return &via;
        case kContact:
            return &contact;
        case kMaxForwards:
            return &maxForwards;
        case kExpires:
            return &expires;
        case kAllow:
            return &allow;
        case kAuthorization:
            return &authorization;
        case kWwwAuthen:
            return &wwwAuthen;
        case kProxyAuthen:
            return &proxyAuthen;
        case kProxyAuthor:
            return &proxyAuthor;
        case kUserAgent:
            return &userAgent;
        case kSupported:
            return &supported;
        case kRequire:
            return &require;
        case kRecordRoute:
            return &recordRoute;
        case kRoute:
            return &route;
        case kUtInfo:
            return &utInfo;
        case kRSeq:
            return &rseq;
        case kRAck:
            return &rack;
        case kEvent:
            return &event;
        case kSubscriptionState:
            return &subscriptionState;
        case kUtSingleSi:
            return &utSingleSi;
        case kMinExpires:
            return &minExpires;
        case kSubscriptionExpires:
            return &subscriptionExpires;
        case kFailReason:
            return &failReason;
        case kContentLength:
            return &contentLength;
        case kContentType:
            return &contentType;
        default:
            return nullptr;
    }
}

const PooledString* CSipMessage::ExtraOf(Owner owner) const {
    // Only Via and Record-Route keep their further lines outside the record text.
    return owner == kVia ? &via.furtherVias : owner == kRecordRoute ? &recordRoute.secondPart : nullptr;
}

bool CSipMessage::OwnerPresent(Owner owner) const {
    // Tells whether an owner's record is still in the message, from its presence bit. The
    // Content-Type record counts only when its header bit is set.
    switch (owner) {
        case kStartLine:
        case kFrom:
        case kTo:
        case kCSeq:
        case kCallId:
        case kVia:
        case kContentLength:
            return true;  // always written
        case kContact:
            return HasA(e_hA_contact);
        case kMaxForwards:
            return HasA(e_hA_max_forwards);
        case kExpires:
            return HasA(e_hA_expires);
        case kAllow:
            return HasA(e_hA_allow);
        case kAuthorization:
            return HasA(e_hA_authorization);
        case kWwwAuthen:
            return HasA(e_hA_www_authenticate);
        case kProxyAuthen:
            return HasA(e_hA_proxy_authenticate);
        case kProxyAuthor:
            return HasA(e_hA_proxy_authorization);
        case kUserAgent:
            return HasA(e_hA_user_agent);
        case kSupported:
            return HasA(e_hA_supported);
        case kRequire:
            return HasA(e_hA_require);
        case kRecordRoute:
            return HasA(e_hA_record_route);
        case kRoute:
            return HasA(e_hA_route);
        case kUtInfo:
            return HasA(e_hA_x_utinfo);
        case kRSeq:
            return HasB(e_hB_rseq);
        case kRAck:
            return HasB(e_hB_rack);
        case kEvent:
            return HasB(e_hB_event);
        case kSubscriptionState:
            return HasB(e_hB_subscription_state);
        case kUtSingleSi:
            return HasB(e_hB_x_utsinglesi);
        case kMinExpires:
            return HasA(e_hA_min_expires);
        case kSubscriptionExpires:
            return HasB(e_hB_subscription_expires);
        case kFailReason:
            return HasB(e_hB_x_ismartrel);
        case kContentType:
            return HasA(e_hA_content_type);
        default:
            return false;
    }
}

void CSipMessage::RememberReceivedRecords() {
    // The first pass records each owner's first received line. An owner with more than one line is
    // only marked in `several`.
    ownedMask_ = 0;
    // Owners of more than one line (further Vias and Record-Routes, lists joined from their
    // lines); every other record's text is its one line.
    std::uint64_t several = 0;
    for (const ReceivedLine& l : receivedLines_) {
        if (l.owner == kOther) {
            continue;
        }
        const std::uint64_t bit = std::uint64_t{1} << l.owner;
        if ((ownedMask_ & bit) == 0) {
            // For an owner with a single line, the record text is exactly that line, so its span
            // in the message is the snapshot.
            receivedRecord_[l.owner] = l.text;
            ownedMask_ |= bit;
        } else {
            several |= bit;
        }
    }
    // The loop stops as soon as every marked owner has been handled, not at the last owner.
    for (int o = kStartLine; several != 0; ++o) {
        const std::uint64_t bit = std::uint64_t{1} << o;
        if ((several & bit) == 0) {
            continue;
        }
        several &= ~bit;
        // Its texts as they stand now, to tell later whether the program changed them.
        const Owner owner = static_cast<Owner>(o);
        const PooledString* extra = ExtraOf(owner);
        const std::size_t at = receivedText_.size();
        // Copies the record text as it stands after filing (a joined list, or the first line plus
        // its extra store) to the end of receivedText_, for AsReceived to compare against.
        receivedText_.append(RecordOf(owner)->text.View());
        if (extra != nullptr) {
            receivedText_.append(extra->View());
        }
        receivedRecord_[o] =
            Span{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(receivedText_.size() - at)};
    }
}

bool CSipMessage::AsReceived(Owner owner) {
    // True only when the record is still raw and its text, plus any extra lines, matches the
    // snapshot byte for byte. Anything else means the program changed it.
    const SipHeader* record = RecordOf(owner);
    // A record that is no longer raw was rebuilt by the program and is written from its fields.
    if (!record->raw) {
        return false;
    }
    const std::string_view line = record->text.View();
    const PooledString* extra = ExtraOf(owner);
    const std::string_view more = extra != nullptr ? extra->View() : std::string_view();
    const Span kept = receivedRecord_[owner];
    // A length mismatch settles it without a byte compare. For example, after a Via line is
    // appended, the joined text is longer than the snapshot.
    if (line.size() + more.size() != kept.length) {
        return false;
    }
    const char* at = receivedText_.data() + kept.offset;
    return std::memcmp(at, line.data(), line.size()) == 0 &&
           (more.empty() || std::memcmp(at + line.size(), more.data(), more.size()) == 0);
}

std::uint8_t CSipMessage::BodyFlags() const {
    // One bit per body flag, in the same order the decode set them. Comparing two bytes shows
    // whether the kind of body changed.
    return static_cast<std::uint8_t>((hasSdp_ ? 1 : 0) | (hasDtmf_ ? 2 : 0) | (hasText_ ? 4 : 0) |
                                     (hasFloorControl_ ? 8 : 0) | (hasBuddyControl_ ? 16 : 0) |
                                     (hasXpidf_ ? 32 : 0) | (hasPlain_ ? 64 : 0) | (hasOtherBody_ ? 128 : 0));
}

bool CSipMessage::BodyAsReceived() const {
    // A message built here, or one whose set of body flags changed, never reuses the received body
    // bytes.
    if (!received_ || BodyFlags() != receivedBodyFlags_) {
        return false;
    }
    const std::string_view body = ReceivedBody();
    // SDP descriptions of our own, other DTMF values or another text replace the body.
    return (!hasSdp_ || sdp.localDescriptions.empty()) &&
           (!hasDtmf_ || (dtmf.signal == receivedDtmf_[0] && dtmf.volume == receivedDtmf_[1] &&
                          dtmf.duration == receivedDtmf_[2])) &&
           (!hasText_ || text.text.View() == body) && (!HasText2() || text2.text.View() == body);
}

int CSipMessage::EncodeReceived(char* buffer, int size, bool compact) {
    char scratch[kMaxMessage];
    // Defaults to the received bytes; it is replaced below by a freshly encoded body when the
    // program changed it.
    std::string_view body = ReceivedBody();
    const bool bodyKept = BodyAsReceived();
    if (!bodyKept) {
        const int n = EncodeBody(scratch, sizeof scratch);
        if (n < 0) {
            return -1;
        }
        body = std::string_view(scratch, static_cast<std::size_t>(n));
    }
    int pos = 0;
    auto putLine = [&](Span line) {
        if (pos < 0) {
            return;
        }
        // Needs room for the line and its CR LF. Otherwise pos becomes -1 and all further output
        // stops.
        if (static_cast<std::size_t>(size - pos) < line.length + 2u) {
            pos = -1;
            return;
        }
        std::memcpy(buffer + pos, receivedText_.data() + line.offset, line.length);
        pos += static_cast<int>(line.length);
        buffer[pos++] = '\r';
        buffer[pos++] = '\n';
    };
    auto put = [&](Owner owner) {
        if (pos < 0) {
            return;
        }
        SipHeader* record = RecordOf(owner);
        // Content-Length is always restated from the body actually written, whether received or
        // re-encoded.
        if (owner == kContentLength) {
            contentLength.raw = false;
            contentLength.number = static_cast<int>(body.size());
        }
        const int n = record->Encode(buffer + pos, size - pos, compact);
        pos = n < 0 ? -1 : pos + n;
    };
    // Owners whose lines were looked at, and those whose further lines are left out (restated
    // once in the place of the first, or no longer in the message).
    std::uint64_t checked = 0;
    std::uint64_t leftOut = 0;
    // Received lines go out in their received order, with unowned lines copied as they came.
    for (const ReceivedLine& l : receivedLines_) {
        if (l.owner == kOther) {
            putLine(l.text);
            continue;
        }
        const std::uint64_t bit = std::uint64_t{1} << l.owner;
        if ((leftOut & bit) != 0) {
            continue;
        }
        if ((checked & bit) == 0) {
            checked |= bit;
            // A record removed since receipt (its presence bit cleared) drops every one of its
            // received lines.
            if (!OwnerPresent(l.owner)) {
                leftOut |= bit;
                continue;
            }
            // Content-Length is kept only when the body is kept and its number equals the body
            // size. For example, a body re-encoded to 80 bytes makes it re-encode as 80.
            const bool kept =
                AsReceived(l.owner) && (l.owner != kContentLength ||
                                        (bodyKept && contentLength.number == static_cast<int>(body.size())));
            // A changed record is written once in place of its first line, and its other lines are
            // skipped.
            if (!kept) {
                put(l.owner);
                leftOut |= bit;
                continue;
            }
        }
        // An unchanged owned record writes each of its received lines as it came, its extra lines
        // included.
        putLine(l.text);
    }
    // What the program added, in the order of a message we build (the owners' own order).
    for (int next = kFrom; next < kOwnerCount; ++next) {
        const auto owner = static_cast<Owner>(next);
        if ((ownedMask_ & (std::uint64_t{1} << owner)) != 0 || !OwnerPresent(owner)) {
            continue;
        }
        if ((owner == kContact && contactAsExpires_ && contact.text.Empty()) ||
            (owner == kExpires && expiresFromContact_)) {
            continue;  // said by a Contact line among the others
        }
        put(owner);
    }
    // The blank line, the body and a terminating NUL must all fit.
    if (pos < 0 || static_cast<std::size_t>(size - pos) < 2 + body.size() + 1) {
        return -1;
    }
    buffer[pos++] = '\r';
    buffer[pos++] = '\n';
    if (!body.empty()) {
        std::memcpy(buffer + pos, body.data(), body.size());
        pos += static_cast<int>(body.size());
    }
    // The NUL is written but not counted in the returned length, the same as in Encode.
    buffer[pos] = '\0';
    return pos;
}
