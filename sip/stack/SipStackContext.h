// What the parts of the SIP user agent share: the account and addresses, the transport and its
// retransmissions, the call lines and which one is current, and what waits for the stack's lock
// to be released (events, and a peer's SDP for the media side).
//
// Everything here is used under SIP_Control's lock only; the registration client, the call
// sessions and the receive router each hold a reference to the one context.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sdp/CBasicSdpMedia.h"
#include "sdp/ISipMedia.h"
#include "sip/message/CSipMessage.h"
#include "sip/stack/CCallManager.h"
#include "sip/stack/CRetransManager.h"
#include "sip/stack/ISipTransport.h"
#include "sip/stack/SNotifyMsg.h"
#include "sip/stack/SipClock.h"
#include "sip/stack/SipDigest.h"
#include "sip/stack/SipWireScramble.h"

class SipStackContext {
public:
    static constexpr const char* kUserAgent = "QUILLO 2.0.112.1810";
    static constexpr const char* kAllow = "REGISTER,UPDATE,INVITE,CANCEL,OPTIONS,ACK,BYE,SUBSCRIBE,NOTIFY";
    // The longest datagram we take in (a longer request is answered 513) and our send buffer: the
    // codec's bounds.
    static constexpr size_t kMaxReceived = CSipMessage::kMaxReceived;
    static constexpr int kMaxSend = CSipMessage::kMaxSend;

    // A peer's SDP waiting for the media side, and what the handler does with its answer.
    struct RemoteSdpStep {
        std::string sdp;
        bool isAnswer = false;
        bool offerer = false;
        std::function<void(int result)> then;  // under the lock; may be empty
    };

    SipStackContext(std::unique_ptr<ISipTransport> transport, const ISipClock& clock,
                    SipWireScramble scramble);

    // Sending.
    int SendText(const std::string& text, const SipAddress& to);
    // Encodes and sends; with a retransmission kind, keeps the message for resending.
    int SendMessage(CSipMessage& msg, const SipAddress& to, const char* where, int retransKind = 0,
                    int lineId = 0);
    // contactUser: a Contact with this user at our address (a 302's target); empty: ours where
    // the answer needs one.
    int SendResponse(const CSipMessage& request, int status, CCallLine* line, bool withSdp,
                     int retransKind = 0, const std::string& contactUser = {});
    // Only the server and the peer of the current call may send us anything.
    bool AcceptSource(const SipAddress& from) const;
    SipAddress Destination() const;

    // Addresses and identities.
    std::string LocalIpText() const;
    int LocalSipPort() const;
    std::string DomainText() const;
    std::string OurUri() const;
    // Our Contact (user at our address and SIP port) into a message, with its presence bit.
    void SetContact(CSipMessage& m, const std::string& contactUser) const;
    // A Via of our own with a fresh branch.
    void FillNewVia(SVia& via) const;

    // Media. Our SDP comes from what the media side published; it hears that it was used once
    // the lock is released.
    ISipMedia& Media();
    std::string LocalSdp(int audioDirection);
    // Without an SDP, runs `then` (0) at once; otherwise queues it behind the media's answer.
    void AfterRemoteSdp(const std::string* sdp, bool isAnswer, bool offerer,
                        std::function<void(int result)> then);

    // Lines and events.
    int ResolveLine(int lineId) const;
    void SetCurrentLine(int lineId);
    void RemoveLine(int lineId, bool report);
    void UpNotify(int type, int lineId, int code, const std::string* number = nullptr);
    // A new call's peer was the server's choice; hanging up forgets it and the last answer.
    void ForgetPeer();

    // Construction-time parts.
    std::unique_ptr<ISipTransport> transport;
    const ISipClock& clock;
    const SipWireScramble scramble;
    CRetransManager retrans;

    // Account and addresses.
    std::string user, password, domain;
    SipAddress listen{0, 5060};
    SipAddress server;
    SipAddress contact;  // ip/port 0: the bound address
    SipAddress explicitPeer;

    // Media.
    ISipMedia* media = nullptr;
    std::unique_ptr<CBasicSdpMedia> basicMedia;
    std::vector<RemoteSdpStep> mediaSteps;  // left by handlers, run before their events go out
    bool localSdpUsed = false;              // LocalSdp was taken since the media last heard

    // Lines.
    CCallManager calls;
    int currentLine = 1;
    int previousLine = 1;
    int lastResponseCode = 0;
    std::string peerNumber;

    std::vector<SNotifyMsg> pending;  // events made under the lock, not yet handed out
};
