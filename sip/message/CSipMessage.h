// A SIP message: one record of each header kind we know, two presence masks and the body.
//
// Decode files each header line under its record (fields are parsed on demand with the record's
// own Decode), except the five headers every message needs (Via, From, To, Call-ID, CSeq), which
// are parsed at once: a message without them is refused, never handled half-decoded.
// A message we build is written in a fixed order: the start line, From, To, CSeq, Call-ID and Via,
// then the present optional headers, Content-Length, Content-Type and the body, each header
// rebuilt from its fields (unless raw).
// A received message is written as it came: every line in its place and byte for byte (folded
// lines joined, line ends CR LF), the body as it came. Decode sets each record's raw flag; a
// record the program changes (raw cleared, or other text given) is restated in its place, and a
// header it adds follows the received lines. The body is written anew only when the program
// replaced it (SDP descriptions set, another body given).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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
    // The longest message the stack takes in; a longer request is answered 513 (RFC 3261 21.5.11).
    static constexpr int kMaxReceived = 8192;
    // The stack's send buffer: an answer repeats a request's Vias and Record-Routes, so it holds
    // any answer to a message it took in, its Contact and SDP included.
    static constexpr int kMaxSend = 2 * kMaxReceived;
    static_assert(PooledString::kMaxLength + 1 >= kMaxSend, "a header of the largest message fits a string");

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
    std::string_view OtherBody() const { return hasOtherBody_ ? ReceivedBody() : std::string_view(); }
    // The body as it came ("" without one), and whether Encode writes it so (the program has not
    // replaced it).
    std::string_view ReceivedBody() const {
        return std::string_view(receivedText_.data() + receivedBody_.offset, receivedBody_.length);
    }
    bool BodyAsReceived() const;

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
    // Which record a received line belongs to (kOther: a line no record keeps, written as it came).
    // From kFrom on, in the order the headers of a message we build go out.
    enum Owner : std::uint8_t {
        kOther,
        kStartLine,
        kFrom,
        kTo,
        kCSeq,
        kCallId,
        kVia,
        kContact,
        kMaxForwards,
        kExpires,
        kAllow,
        kAuthorization,
        kWwwAuthen,
        kProxyAuthen,
        kProxyAuthor,
        kUserAgent,
        kSupported,
        kRequire,
        kRecordRoute,
        kRoute,
        kUtInfo,
        kRSeq,
        kRAck,
        kEvent,
        kSubscriptionState,
        kUtSingleSi,
        kMinExpires,
        kSubscriptionExpires,
        kFailReason,
        kContentLength,
        kContentType,
        kOwnerCount
    };
    // A piece of receivedText_.
    struct Span {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    struct ReceivedLine {
        Span text;
        Owner owner;
    };
    // The record of an owner, and the part of its text kept beside the text (further Vias, the
    // further Record-Route lines).
    SipHeader* RecordOf(Owner owner);
    const PooledString* ExtraOf(Owner owner) const;
    // Whether the message still has the header (its presence bit; the five every message has
    // always).
    bool OwnerPresent(Owner owner) const;
    // Whether the record still holds what Decode gave it (raw, the same text).
    bool AsReceived(Owner owner);

    int DecodeHeaders(char* text, int length, int& bodyStart);
    // Files one header line; returns false when the message must be refused. `owner` says which
    // record took it.
    bool FileHeader(std::string_view line, PooledString*& foldTarget, Owner& owner);
    void JoinListLine(SipHeader& record, std::string_view value, PooledString*& foldTarget);
    // Notes a header text that could not be stored whole (no block for it): Decode then refuses
    // the message rather than handle it with lines missing.
    void Kept(bool stored) { allKept_ = allKept_ && stored; }
    // Keeps a line as it came among the other headers; a folded line that follows continues it.
    void KeepOtherLine(std::string_view line, PooledString*& foldTarget);
    // An owner's earlier line that its record gave up for a later one stays as it came.
    void GiveUpLines(Owner owner);
    // After the headers are filed: which owners have lines and what their records held then.
    void RememberReceivedRecords();
    int DecodeBody(std::string_view body);
    int EncodeBody(char* scratch, int size);
    // Encode of a received message: its lines in their order, then what the program added.
    int EncodeReceived(char* buffer, int size, bool compact);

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
    // The records hold a received message (Encode writes it as it came).
    bool received_ = false;
    // The Contact line carried expires and was taken as the Expires value: no Contact record.
    bool contactAsExpires_ = false;
    // The Expires record holds a value taken from a Contact, not a line of its own.
    bool expiresFromContact_ = false;
    PooledString otherHeaders_;
    bool allKept_ = true;
    bool hasOtherBody_ = false;

    // The received datagram, followed by the joined form of folded lines and the texts of
    // records that hold more than one line (reused message after message).
    std::string receivedText_;
    std::vector<ReceivedLine> receivedLines_;
    // Per owner: bit set when it has received lines; its record's text (and extra) after Decode.
    std::uint64_t ownedMask_ = 0;
    Span receivedRecord_[kOwnerCount];
    Span receivedBody_;
    // The body holders as Decode left them, to tell a replaced body.
    std::uint8_t receivedBodyFlags_ = 0;
    int receivedDtmf_[3] = {-1, 0, 0};
    std::uint8_t BodyFlags() const;
};
