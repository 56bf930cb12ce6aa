// The SIP user agent: UDP transport, retransmission, registration, call lines and calls.
//
// Threads: callers' threads (commands), the transport's receive thread (OnDatagram) and the
// retransmission thread (PollTimers) all work on the state below under one lock (lock_).
// Events are collected while the lock is held and handed to the sink after it is released, in
// the order they happened, by one thread at a time; the sink may call back into the stack.
// Owners: OnDatagram runs on the transport's receive thread, PollTimers on the retransmission
// thread while it runs (checked in debug builds); commands on any thread.
//
// The media side is never entered while lock_ is held, so the stack never waits for media
// work (GStreamer's set-up, a stream start) with its state locked:
// - Our SDP (offers, answers) comes from ISipMedia::LocalSdp, which answers from descriptions
//   the media side published beforehand (CSdpMediaBridge) and does not call into it.
// - A peer's SDP is applied in two halves. The handler does everything that does not depend
//   on the media's answer, then leaves the SDP and the rest of its work (a continuation) in
//   mediaSteps_. Before its events go out, the thread releases lock_, hands the SDP to
//   ISipMedia::ApplyRemoteSdp, takes lock_ again and runs the continuation with the answer:
//   488 or 200 and our answer SDP, the events. The media side itself still decides to accept
//   or refuse, exactly as before, and the 200 carries the descriptions it negotiated.
// - Events made before that answer are held back until the continuation ran, so the sink sees
//   them in order and after the media has the SDP (e_call_connected, e_call_modify).
// - SetMedia waits until no such media call is running.
// The stack does not decide offers itself from a copy of the media's state: acceptance and our
// answer depend on the media manager's streams and pools, and a second negotiation kept beside
// the real one would drift from it.
//
// Registration state:
//
//   0 none --Register--> 2 registering --2xx--> 1 registered --Register (refresh)--> 2
//     ^                     |  error / ResetRegisterState          |
//     +---------------------+                                      | Deregister
//     +--------2xx------------------- 3 deregistering <------------+
//                                      | error / ResetRegisterState --> 1
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Common/OwnedMutex.h"
#include "Common/OwnerThread.h"
#include "sdp/CBasicSdpMedia.h"
#include "sdp/ISipMedia.h"
#include "sip/message/CSipMessage.h"
#include "sip/stack/CCallControl.h"
#include "sip/stack/CCallManager.h"
#include "sip/stack/CRetransManager.h"
#include "sip/stack/ISipTransport.h"
#include "sip/stack/SNotifyMsg.h"
#include "sip/stack/SipClock.h"
#include "sip/stack/SipDigest.h"
#include "sip/stack/SipWireScramble.h"

struct SipControlOptions {
    std::unique_ptr<ISipTransport> transport;  // null: a CUdpTransport
    const ISipClock* clock = nullptr;          // null: the steady clock
    bool timerThread = true;                   // false: the caller drives PollTimers()
    std::optional<SipWireScramble> scramble;   // unset: from QUILLO_SIP_SCRAMBLE_KEY
};

class SIP_Control : public CCallControl {
public:
    using NotifySink = std::function<int(const SNotifyMsg&)>;
    static constexpr const char* kUserAgent = "QUILLO 2.0.112.1810";
    static constexpr const char* kAllow = "REGISTER,UPDATE,INVITE,CANCEL,OPTIONS,ACK,BYE,SUBSCRIBE,NOTIFY";

    SIP_Control();
    explicit SIP_Control(SipControlOptions options);
    ~SIP_Control() override;
    SIP_Control(const SIP_Control&) = delete;
    SIP_Control& operator=(const SIP_Control&) = delete;

    // Configuration (any time; takes effect for the next message).
    void SetNotifySink(NotifySink sink);
    // Not owned; null: a plain audio offer at the contact address. Waits while the stack is in a
    // media call (never call it from inside one).
    void SetMedia(ISipMedia* media);
    void SetAccount(const std::string& user, const std::string& password, const std::string& domain);
    void SetListenAddress(std::uint16_t port, std::uint32_t ip);
    void SetListenPort(std::uint16_t port);
    void SetServerAddress(std::uint32_t ip, std::uint16_t port);
    // The address written into Via and Contact when it differs from the bound one (STUN mapping).
    void SetContactAddress(std::uint32_t ip, std::uint16_t port);
    void SetT1(int ms);

    void SetAuthorize(bool authorize);
    bool IsRegistered();
    int GetRegisterState();
    int GetExpires();
    void SetExpires(int seconds);
    int GetMinExpires();
    void SetPeerNumber(const std::string& number);
    std::string GetPeerNumber();
    int SendKeepAlive();
    int CurrentLineId();
    SipAddress BoundAddress();
    // One step of the retransmission thread: resends what is due and handles what ran out.
    void PollTimers();
    // True when the calling thread holds the stack's state lock; for checks that another
    // engine is never entered with it held.
    bool StateLockHeldByThisThread() const { return lock_.HeldByThisThread(); }

    // CCallControl
    int SendInfo(int lineId) override;
    int Register() override;
    int Deregister() override;
    void ResetTargets() override;
    int StartCall() override;
    int HangUp(int statusCode, int lineId) override;
    int AcceptCall(int lineId) override;
    int SendCallForward(const std::string& number, int lineId) override;
    int HoldCall(bool hold, int lineId) override;
    int SwitchLine(int toLine, int heldLine) override;
    int ResetRegisterState() override;
    int SetCallParams(int signal, int volume, int duration) override;
    bool StartModule() override;
    int StopModule() override;
    int SetRegistered(bool registered) override;
    bool FindActiveLine(int& lineId) override;
    bool HasActiveLine() override;
    bool HasIncomingLine() override;
    bool FindTalkingLine(int& lineId) override;
    bool HasTalkingLine() override;
    int CountBusyLines() override;
    void DumpLineStates() override;
    int UpdateCall() override;
    int GetLineState(int lineId) override;
    void SetLineState(int state, int lineId) override;

private:
    struct DtmfParams {
        int signal = 0, volume = 0, duration = 0;
    };
    struct LineSwitch {
        int toLine = 0, heldLine = 0, resumeAtHangUp = 0;
    };
    using Lock = std::unique_lock<COMM::OwnedMutex>;
    // A peer's SDP waiting for the media side, and what the handler does with its answer.
    struct RemoteSdpStep {
        std::string sdp;
        bool isAnswer = false;
        bool offerer = false;
        std::function<void(int result)> then;  // under lock_; may be empty
    };

    // Runs f under the lock, then delivers the events it produced.
    template <typename F>
    auto Locked(F&& f) {
        Lock lock(lock_);
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            Flush(lock);
        } else {
            auto result = f();
            Flush(lock);
            return result;
        }
    }
    void Flush(Lock& lock);
    // Runs the media calls that handlers left behind, without the lock, and their
    // continuations, with it; the events made meanwhile keep their order.
    void RunMediaSteps(Lock& lock);
    // Without an SDP, runs `then` (0) at once; otherwise queues it behind the media's answer.
    void AfterRemoteSdp(const std::string* sdp, bool isAnswer, bool offerer,
                        std::function<void(int result)> then);
    // Our SDP (from what the media side published); the media side hears it was used.
    std::string LocalSdp(int audioDirection);
    void UpNotify(int type, int lineId, int code, const std::string* number = nullptr);

    // Transport (lock held).
    void OnDatagram(std::string_view datagram, const SipAddress& from);
    bool AcceptSource(const SipAddress& from) const;
    SipAddress Destination() const;
    int SendText(const std::string& text, const SipAddress& to);
    // Encodes and sends.
    int SendMessage(CSipMessage& msg, const SipAddress& to, const char* where, int retransKind = 0,
                    int lineId = 0);
    // Answers a request that the codec refused although it names its transaction: 400.
    void AnswerUndecodable(CSipMessage& m);
    void TimerLoop();

    // Addresses and identities (lock held).
    std::string LocalIpText() const;
    int LocalSipPort() const;
    std::string DomainText() const;
    std::string OurUri() const;
    // Our Contact (user at our address and SIP port) into a message, with its presence bit.
    void SetContact(CSipMessage& m, const std::string& user) const;
    // A Via of our own with a fresh branch.
    void FillNewVia(SVia& via) const;
    ISipMedia& Media();
    int ResolveLine(int lineId) const;
    void SetCurrentLine(int lineId);
    void RemoveLine(int lineId, bool report);

    // Registration (SipControlRegister.cpp).
    int DoRegister();
    int SendRegister(bool deregister, bool noContact);
    int SendReRegister();
    void OnRegisterResponse(CSipMessage& m);
    int DoResetRegisterState();

    // Calls (SipControlCalls.cpp).
    int DoStartCall();
    int DoSendInvite();
    int SendInviteOnLine(CCallLine& line, const DigestAnswer* credentials, bool proxyAuth);
    int DoHangUp(int statusCode, int lineId);
    int DoAcceptCall(int lineId);
    int DoHoldCall(bool hold, int lineId);
    int SendReInvite(CCallLine& line, int audioDirection);
    // methodKind: SipMsgKind of the request.
    int SendInDialog(CCallLine& line, int methodKind, int retransKind, const std::string& rack = {});
    int SendCancel(CCallLine& line);
    int SendAckFor2xx(CCallLine& line, int cseq);
    int SendAckForError(CCallLine& line, const CSipMessage& response);
    // contactUser: a Contact with this user at our address (a 302's target); empty: ours where
    // the answer needs one.
    int SendResponse(const CSipMessage& request, int status, CCallLine* line, bool withSdp,
                     int retransKind = 0, const std::string& contactUser = {});
    void RequestBase(CSipMessage& m, CCallLine& line, int methodKind, int cseq);
    void ResumeSwitch();

    // Received messages (SipControlReceive.cpp).
    // The handlers read the message being handled (received_) and its body text (receivedBody_).
    void OnReceive(const SipAddress& from);
    void OnResponse(CSipMessage& m);
    void OnInviteResponse(CCallLine& line, CSipMessage& m);
    void OnInvite(CSipMessage& m, const SipAddress& from);
    // The rest of a new INVITE once the media answered its SDP (0 without one): 488, or 180.
    void AnswerNewInvite(int lineId, int mediaResult);
    void OnReInvite(CCallLine& line, CSipMessage& m);
    void OnAck(CSipMessage& m);
    void OnCancel(CSipMessage& m);
    void OnBye(CSipMessage& m);
    void OnInfo(CSipMessage& m);
    void OnUpdate(CSipMessage& m);
    // The SDP of the message being handled, or null when it carries none.
    const std::string* ReceivedSdp() const;
    void OnExhausted(const CRetransManager::Entry& e);
    void EndCallWithBye(CCallLine& line, int code);

    // Construction-time parts.
    std::unique_ptr<ISipTransport> transport_;
    SteadySipClock steadyClock_;
    const ISipClock& clock_;
    const bool timerThreadEnabled_;
    const SipWireScramble scramble_;

    // State, under lock_.
    mutable COMM::OwnedMutex lock_;
    NotifySink sink_;
    ISipMedia* media_ = nullptr;
    std::vector<RemoteSdpStep> mediaSteps_;  // left by handlers, run before their events go out
    bool localSdpUsed_ = false;              // LocalSdp was taken since the media last heard
    int mediaCalls_ = 0;                     // media calls running without the lock
    std::condition_variable_any mediaIdle_;  // mediaCalls_ dropped to 0
    std::unique_ptr<CBasicSdpMedia> basicMedia_;
    std::string user_, password_, domain_;
    SipAddress listen_{0, 5060};
    SipAddress server_;
    SipAddress contact_;  // ip/port 0: the bound address
    SipAddress explicitPeer_;
    CRetransManager retrans_;
    CCallManager calls_;
    int currentLine_ = 1;
    int previousLine_ = 1;
    int lastResponseCode_ = 0;
    std::string peerNumber_;
    int inviteCSeq_ = 1;
    bool offerer_ = false;
    LineSwitch switch_;
    DtmfParams dtmf_;
    CSipMessage received_;      // the message being handled
    std::string receivedBody_;  // its body text

    int regState_ = 0;
    int expires_ = 360;
    int minExpires_ = 360;
    bool authorizeRegister_ = false;
    int regCSeq_ = 1;
    std::string regCallId_, regFromTag_;
    std::optional<CSipMessage> keptRegister_;
    DigestChallenge regChallenge_;
    bool regChallengeProxy_ = false;
    bool haveRegChallenge_ = false;
    unsigned regNonceCount_ = 0;

    std::vector<SNotifyMsg> pending_;  // events made under the lock, not yet handed out

    // Delivery: one thread at a time hands events to the sink, oldest first.
    std::mutex deliverLock_;
    std::deque<SNotifyMsg> deliverQueue_;
    bool delivering_ = false;

    // Retransmission thread.
    std::thread timerThread_;
    std::mutex timerLock_;
    std::condition_variable timerWake_;
    bool timerStop_ = true;
    std::mutex moduleLock_;           // serialises StartModule / StopModule
    COMM::OwnerThread receiveOwner_;  // the transport's receive thread, once it delivered
    COMM::OwnerThread timerOwner_;    // the retransmission thread while it runs
};
