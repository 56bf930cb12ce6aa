// A SIP message: one record of each header kind we know, two presence masks and the body.
//
// Decode files each header line under its record (fields are parsed on demand with the record's
// own Decode), except the five headers every message needs (Via, From, To, Call-ID, CSeq), which
// are parsed at once: a message without them is refused, never handled half-decoded.
// Encode writes the start line, From, To, CSeq, Call-ID and Via, then the present optional
// headers in a fixed order, Content-Length, Content-Type and the body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdp/CSdp.h"
#include "sip/message/SAuthorization.h"
#include "sip/message/SCSeq.h"
#include "sip/message/SCallid.h"
#include "sip/message/SChallenge.h"
#include "sip/message/SContact.h"
#include "sip/message/SContentType.h"
#include "sip/message/SDtmf.h"
#include "sip/message/SFailReason.h"
#include "sip/message/SFromTo.h"
#include "sip/message/SNumberHeader.h"
#include "sip/message/SPAssertedId.h"
#include "sip/message/SRecordRoute.h"
#include "sip/message/SSipMessage.h"
#include "sip/message/SStartLine.h"
#include "sip/message/SValueHeader.h"
#include "sip/message/SVia.h"
#include "sip/message/SipHeaderTables.h"

class CSipMessage {
public:
    // The send buffer of the stack; the largest message text is one byte less.
    static constexpr int kMaxMessage = 2048;

    CSipMessage();
    CSipMessage(const CSipMessage&) = default;
    CSipMessage& operator=(const CSipMessage&) = default;
    virtual ~CSipMessage() = default;

    // Decodes a message of `length` bytes in place (the buffer may be changed). 0 on success,
    // -1 when it is not a message we can handle: no start line, a mandatory header missing or
    // not decodable, a single-value header given twice, a bad Content-Length, a body without
    // Content-Type, or an SDP body that does not parse.
    int Decode(char* text, int length);
    // The same for a NUL-terminated text.
    int Decode(char* text);
    // Writes the message into `buffer` (NUL-terminated when there is room). The length written,
    // or -1 when a header cannot be encoded or the message does not fit in `size` bytes.
    int Encode(char* buffer, int size, bool compact = false);

    // Parses the fields of every present header record (decoding a message only files the lines).
    // Via, From, To, Call-ID and CSeq keep the fields a successful Decode gave them (it parses
    // them already); after Reset, or without Decode, they are parsed here too.
    // Returns how many of them did not decode.
    int DecodeFields();

    // Clears every record, both masks and all body flags.
    void Reset();
    // Copies every record, both masks and the body flags of `other`.
    void Copy(const CSipMessage& other) { *this = other; }

    void SetMaskA(std::uint32_t bits) { maskA_ |= bits; }
    void SetMaskB(std::uint32_t bits) { maskB_ |= bits; }
    void ClearMaskA(std::uint32_t bits) { maskA_ &= ~bits; }
    void ClearMaskB(std::uint32_t bits) { maskB_ &= ~bits; }
    std::uint32_t MaskA() const { return maskA_; }
    std::uint32_t MaskB() const { return maskB_; }
    bool HasA(int index) const { return (maskA_ & SipBit(index)) != 0; }
    bool HasB(int index) const { return (maskB_ & SipBit(index)) != 0; }

    void SetHasSdp(bool on) { hasSdp_ = on; }
    bool HasSdp() const { return hasSdp_; }
    bool HasRouteSet() const { return hasRouteSet_; }
    void SetHasRouteSet(bool on) { hasRouteSet_ = on; }
    void SetHasDtmf(bool on) { hasDtmf_ = on; }
    bool HasDtmf() const { return hasDtmf_; }
    void SetHasText(bool on) { hasText_ = on; }
    bool HasText() const { return hasText_; }
    // The second text holder's kinds (floor-control, BuddyControl, xpidf, plain text).
    void SetHasText2Kind(int bodyKind, bool on);
    bool HasText2() const { return hasFloorControl_ || hasBuddyControl_ || hasXpidf_ || hasPlain_; }
    // The kind of the body decoded last (SipBodyKind), e_body_unknown without a body.
    int BodyKind() const { return bodyKind_; }
    // The received header lines that no record keeps (headers of no interest to the stack, a
    // Contact taken as Expires), CR LF between them: they are written back as they came, after
    // the headers that have records.
    std::string_view OtherHeaders() const { return otherHeaders_.View(); }
    // A received body of a type this codec has no holder for, written back as it came.
    std::string_view OtherBody() const { return otherBody_.View(); }

    SStartLine startLine;
    CSdp sdp;
    SDtmf dtmf;
    STextBody text;   // application/text
    STextBody text2;  // floor-control, xpidf, BuddyControl and plain text
    SAllow allow;
    SAuthorization authorization;
    SCallid callId;
    SContact contact;
    SContentLength contentLength;
    SContentType contentType;
    SCSeq cseq;
    SExpires expires;
    SFromTo from{true};
    SMaxForwards maxForwards;
    SMin_Expires minExpires;
    SProxyAuthen proxyAuthen;
    SProxyAuthor proxyAuthor;
    SRecordRoute recordRoute;
    SRequire require;  // also Proxy-Require and Reply-To: the last of them
    SRoute route;
    SSupported supported;
    SFromTo to{false};
    SVia via;
    SWWWAuthen wwwAuthen;
    SUserAgent userAgent;
    SUTInfo utInfo;
    SISmartRel iSmartRel;
    SAccept accept;
    SAccept_Encoding acceptEncoding;
    SAccept_Language acceptLanguage;
    SUnSupported unsupported;
    SRSeq rseq;
    SRAck rack;
    SSipEvent event;
    SSubscriptionState subscriptionState;
    SUTSingleSI utSingleSi;
    SSubscriptionExpires subscriptionExpires;
    SPAssertedId pAssertedId;
    SFailReason failReason;  // the X-ISMARTREL line

private:
    int DecodeHeaders(char* text, int length, int& bodyStart);
    // Files one header line; returns false when the message must be refused.
    bool FileHeader(std::string_view line, PooledString*& foldTarget);
    static void JoinListLine(SipHeader& record, std::string_view value, PooledString*& foldTarget);
    // Keeps a line as it came among the other headers; a folded line that follows continues it.
    void KeepOtherLine(std::string_view line, PooledString*& foldTarget);
    // Keeps a line a record gives up for a later one of the same header.
    void KeepEarlierLine(const SipHeader& record, std::string_view line);
    int DecodeBody(std::string_view body);
    int EncodeBody(char* scratch, int size);

    std::uint32_t maskA_ = 0;
    std::uint32_t maskB_ = 0;
    bool hasRouteSet_ = false;
    bool hasSdp_ = false;
    bool hasDtmf_ = false;
    bool hasText_ = false;
    bool hasFloorControl_ = false;
    bool hasBuddyControl_ = false;
    bool hasXpidf_ = false;
    bool hasPlain_ = false;
    int bodyKind_ = e_body_unknown;
    // Decode parsed Via, From, To, Call-ID and CSeq from the lines it filed.
    bool mandatoryParsed_ = false;
    // Decode filed lines whose fields DecodeFields has not parsed yet (Encode parses them first).
    bool fieldsPending_ = false;
    // The records hold a received message (Encode then keeps lines its fields cannot restate).
    bool received_ = false;
    bool authorizationAsReceived_ = false;
    bool proxyAuthorizationAsReceived_ = false;
    // Before a received message is written: each record whose line, rebuilt from its fields,
    // would not read back the same (fields from a line they do not fully describe) goes out as
    // it came instead.
    void KeepUnrestatableLines();
    // The Contact line carried expires and was taken as the Expires value: no Contact record.
    bool contactAsExpires_ = false;
    // The Expires record holds a value taken from a Contact, not a line of its own.
    bool expiresFromContact_ = false;
    PooledString otherHeaders_;
    // Earlier lines of a header whose record keeps only its last line, each with the record it
    // belongs to (its place in the message object). Written before the records, grouped by
    // record in a fixed order, so that read again each record gets the same line and the same
    // earlier lines come out in the same order.
    struct EarlierLine {
        std::ptrdiff_t record;
        PooledString line;
    };
    std::vector<EarlierLine> earlierLines_;
    PooledString otherBody_;
    bool hasOtherBody_ = false;
};
