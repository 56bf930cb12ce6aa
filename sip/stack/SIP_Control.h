// The SIP user agent's front: every operation of the stack, forwarded to its parts under one
// lock. The parts, each in its own files:
// - SipStackContext: account, addresses, transport and retransmissions, call lines, and the
//   events and media steps waiting for the lock to be released;
// - SipRegistrationClient: REGISTER, its digest answers, refresh and deregistration (its state
//   machine is drawn there);
// - SipCallSessions and SipCallSession: the calls, one session per call line (dialog), whose
//   requests SipDialogRequests builds;
// - SipReceiveRouter: received datagrams and exhausted retransmissions to the part they are for.
//
// Threads: callers' threads (commands), the transport's receive thread (OnDatagram) and the
// retransmission thread (PollTimers) all work on the parts under one lock (lock_).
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
//   the context's media steps. Before its events go out, the thread releases lock_, hands the
//   SDP to ISipMedia::ApplyRemoteSdp, takes lock_ again and runs the continuation with the
//   answer: 488 or 200 and our answer SDP, the events. The media side itself still decides to
//   accept or refuse, and the 200 carries the descriptions it negotiated.
// - Events made before that answer are held back until the continuation ran, so the sink sees
//   them in order and after the media has the SDP (e_call_connected, e_call_modify).
// - SetMedia waits until no such media call is running.
// The stack does not decide offers itself from a copy of the media's state: acceptance and our
// answer depend on the media manager's streams and pools, and a second negotiation kept beside
// the real one would drift from it.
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
#include "sdp/ISipMedia.h"
#include "sip/stack/CCallControl.h"
#include "sip/stack/ISipTransport.h"
#include "sip/stack/SNotifyMsg.h"
#include "sip/stack/SipCallSessions.h"
#include "sip/stack/SipClock.h"
#include "sip/stack/SipReceiveRouter.h"
#include "sip/stack/SipRegistrationClient.h"
#include "sip/stack/SipStackContext.h"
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
    static constexpr const char* kUserAgent = SipStackContext::kUserAgent;
    static constexpr const char* kAllow = SipStackContext::kAllow;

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
    // The registrar holds our binding: registered, or refreshing a binding that has not expired
    // (calls are placed and taken meanwhile). GetRegisterState gives the state itself.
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
    using Lock = std::unique_lock<COMM::OwnedMutex>;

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
    void OnDatagram(std::string_view datagram, const SipAddress& from);
    // The retransmission thread: sleeps until the next entry is due, or until one is added.
    void TimerLoop();
    void WakeTimer();

    const bool timerThreadEnabled_;
    SteadySipClock steadyClock_;

    // The parts, under lock_.
    mutable COMM::OwnedMutex lock_;
    SipStackContext context_;
    SipRegistrationClient registration_{context_};
    SipCallSessions calls_{context_, registration_};
    SipReceiveRouter router_{context_, registration_, calls_};
    NotifySink sink_;
    DtmfParams dtmf_;
    int mediaCalls_ = 0;                     // media calls running without the lock
    std::condition_variable_any mediaIdle_;  // mediaCalls_ dropped to 0

    // Delivery: one thread at a time hands events to the sink, oldest first.
    std::mutex deliverLock_;
    std::deque<SNotifyMsg> deliverQueue_;
    bool delivering_ = false;

    // Retransmission thread.
    std::thread timerThread_;
    std::mutex timerLock_;
    std::condition_variable timerWake_;
    bool timerStop_ = true;
    bool timerRescan_ = false;        // an entry was added since the thread looked for the next due time
    std::mutex moduleLock_;           // serialises StartModule / StopModule
    COMM::OwnerThread receiveOwner_;  // the transport's receive thread, once it delivered
    COMM::OwnerThread timerOwner_;    // the retransmission thread while it runs
};
