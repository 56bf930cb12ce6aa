// The stack's front: configuration, module start and stop, the retransmission thread, event
// delivery with the media steps, and every operation forwarded to its part under the lock.
#include "sip/stack/SIP_Control.h"

#include <pthread.h>

#include <chrono>
#include <utility>

#include "app/Log.h"
#include "sip/stack/CUdpTransport.h"

// Default options: a UDP transport, the steady clock, the wire scramble from the environment, and
// its own retransmission thread.
SIP_Control::SIP_Control() : SIP_Control(SipControlOptions{}) {}

// steadyClock_ is declared before context_, so it is already constructed when context_ takes a
// reference to it.
SIP_Control::SIP_Control(SipControlOptions options)
    : timerThreadEnabled_(options.timerThread),
      context_(options.transport ? std::move(options.transport) : std::make_unique<CUdpTransport>(),
               options.clock ? *options.clock : steadyClock_,
               options.scramble ? *options.scramble : SipWireScramble::FromEnvironment()) {
    // Each new retransmission entry wakes the timer thread so it works out its sleep again instead
    // of oversleeping an entry due sooner.
    context_.retrans.SetOnAdded([this] { WakeTimer(); });
}

// Stops the timer thread and the transport before the members are destroyed, since both threads
// call back into this object.
SIP_Control::~SIP_Control() {
    StopModule();
}

// ---------------------------------------------------------------- configuration

void SIP_Control::SetNotifySink(NotifySink sink) {
    Lock l(lock_);
    sink_ = std::move(sink);
}

void SIP_Control::SetMedia(ISipMedia* media) {
    Lock l(lock_);
    // Waiting releases lock_, so a RunMediaSteps that is in a media call can take it back; the
    // pointer is never swapped while such a call runs.
    mediaIdle_.wait(l, [this] { return mediaCalls_ == 0; });
    context_.media = media;
}

void SIP_Control::SetAccount(const std::string& user, const std::string& password,
                             const std::string& domain) {
    Lock l(lock_);
    context_.user = user;
    context_.password = password;
    context_.domain = domain;
}

void SIP_Control::SetListenAddress(std::uint16_t port, std::uint32_t ip) {
    Lock l(lock_);
    context_.listen = SipAddress{ip, port};
}

void SIP_Control::SetListenPort(std::uint16_t port) {
    Lock l(lock_);
    context_.listen.port = port;
}

void SIP_Control::SetServerAddress(std::uint32_t ip, std::uint16_t port) {
    Lock l(lock_);
    context_.server = SipAddress{ip, port};
}

void SIP_Control::SetContactAddress(std::uint32_t ip, std::uint16_t port) {
    Lock l(lock_);
    context_.contact = SipAddress{ip, port};
}

void SIP_Control::SetT1(int ms) {
    Lock l(lock_);
    context_.retrans.SetT1(ms);
}

void SIP_Control::SetPeerNumber(const std::string& number) {
    Lock l(lock_);
    context_.peerNumber = number;
}

std::string SIP_Control::GetPeerNumber() {
    Lock l(lock_);
    return context_.peerNumber;
}

int SIP_Control::SendKeepAlive() {
    Lock l(lock_);
    // The keep-alive is a bare blank-line pair sent to the registrar's address.
    return context_.SendText("\r\n\r\n", context_.server);
}

int SIP_Control::CurrentLineId() {
    Lock l(lock_);
    return context_.currentLine;
}

SipAddress SIP_Control::BoundAddress() {
    // No lock_ here: the transport guards its bound address with its own lock.
    return context_.transport->LocalAddress();
}

int SIP_Control::SetCallParams(int signal, int volume, int duration) {
    Lock l(lock_);
    dtmf_ = DtmfParams{signal, volume, duration};
    return 0;
}

// ---------------------------------------------------------------- registration

void SIP_Control::SetAuthorize(bool authorize) {
    Lock l(lock_);
    registration_.SetAuthorize(authorize);
}

bool SIP_Control::IsRegistered() {
    Lock l(lock_);
    return registration_.Bound();
}

int SIP_Control::GetRegisterState() {
    Lock l(lock_);
    return registration_.State();
}

int SIP_Control::GetExpires() {
    Lock l(lock_);
    return registration_.Expires();
}

void SIP_Control::SetExpires(int seconds) {
    Lock l(lock_);
    registration_.SetExpires(seconds);
}

int SIP_Control::GetMinExpires() {
    Lock l(lock_);
    return registration_.MinExpires();
}

int SIP_Control::Register() {
    // Locked hands the events the registration produced to the sink after lock_ is released.
    return Locked([&] { return registration_.Register(); });
}

int SIP_Control::Deregister() {
    return Locked([&] { return registration_.Deregister(); });
}

int SIP_Control::ResetRegisterState() {
    return Locked([&] { return registration_.ResetState(); });
}

int SIP_Control::SetRegistered(bool registered) {
    return Locked([&] { return registration_.SetRegistered(registered); });
}

// ---------------------------------------------------------------- calls

int SIP_Control::StartCall() {
    return Locked([&] { return calls_.StartCall(); });
}

int SIP_Control::HangUp(int statusCode, int lineId) {
    return Locked([&] { return calls_.HangUp(statusCode, lineId); });
}

int SIP_Control::AcceptCall(int lineId) {
    return Locked([&] { return calls_.AcceptCall(lineId); });
}

int SIP_Control::SendCallForward(const std::string& number, int lineId) {
    return Locked([&] { return calls_.SendCallForward(number, lineId); });
}

int SIP_Control::HoldCall(bool hold, int lineId) {
    return Locked([&] { return calls_.HoldCall(hold, lineId); });
}

int SIP_Control::SwitchLine(int toLine, int heldLine) {
    return Locked([&] { return calls_.SwitchLine(toLine, heldLine); });
}

int SIP_Control::UpdateCall() {
    return Locked([&] { return calls_.UpdateCall(); });
}

int SIP_Control::SendInfo(int lineId) {
    return Locked([&] { return calls_.SendInfo(lineId); });
}

void SIP_Control::ResetTargets() {
    Lock l(lock_);
    calls_.ResetTargets();
}

// ---------------------------------------------------------------- module

bool SIP_Control::StartModule() {
    std::lock_guard<std::mutex> module(moduleLock_);
    // Checked before the transport, so a StartModule after StopModule starts the timer thread
    // again even when the transport is still running.
    if (timerThreadEnabled_ && !timerThread_.joinable()) {
        {
            std::lock_guard<std::mutex> g(timerLock_);
            timerStop_ = false;
        }
        timerThread_ = std::thread(&SIP_Control::TimerLoop, this);
    }
    if (context_.transport->Running()) {
        return true;
    }
    SipAddress listen;
    {
        Lock l(lock_);
        // Copied under lock_, which is released before the transport starts.
        listen = context_.listen;
    }
    // A configured port is required here, even though the transport itself would accept 0.
    if (listen.port == 0) {
        LogError("StartModule()", "listen port null");
        return false;
    }
    if (listen.ip == 0) {
        TalkLog() << LogErrorPrefix << "listen IP is empty, using INADDR_ANY instead......";
    }
    std::string error;
    // The transport's thread calls back into OnDatagram, which takes lock_: never hold it here.
    if (!context_.transport->Start(
            listen, [this](std::string_view d, const SipAddress& from) { OnDatagram(d, from); }, error)) {
        LogError("StartModule()", error);
        return false;
    }
    return true;
}

int SIP_Control::StopModule() {
    std::lock_guard<std::mutex> module(moduleLock_);
    {
        std::lock_guard<std::mutex> g(timerLock_);
        // Set under timerLock_ before notifying, so the timer thread cannot miss it between
        // checking its predicate and starting to wait.
        timerStop_ = true;
    }
    timerWake_.notify_all();
    if (timerThread_.joinable()) {
        // When StopModule runs on the timer thread, for example from a sink called out of
        // PollTimers, joining itself would throw, so it detaches.
        if (timerThread_.get_id() == std::this_thread::get_id()) {
            timerThread_.detach();
        } else {
            timerThread_.join();
        }
    }
    context_.transport->Stop();
    receiveOwner_.Release();  // a new start may deliver on a new thread
    return 0;
}

void SIP_Control::TimerLoop() {
    pthread_setname_np(pthread_self(), "sip-timer");
    timerOwner_.Bind();
    std::unique_lock<std::mutex> g(timerLock_);
    while (!timerStop_) {
        // Cleared before the entries are looked at: an entry added from now on sets it again.
        timerRescan_ = false;
        // timerLock_ is released before taking lock_: WakeTimer takes timerLock_ while lock_ is
        // held (an entry is added under it), so holding both in the other order could deadlock.
        g.unlock();
        PollTimers();
        std::int64_t waitMs;
        {
            Lock state(lock_);
            waitMs = context_.retrans.MsUntilNextDue();
        }
        g.lock();
        const auto woken = [&] { return timerStop_ || timerRescan_; };
        // A negative value means nothing is pending, so it waits until woken; for example, 200
        // sleeps at most 200 ms or until an entry is added or stop is set.
        if (waitMs < 0) {
            timerWake_.wait(g, woken);
        } else {
            timerWake_.wait_for(g, std::chrono::milliseconds(waitMs), woken);
        }
    }
    timerOwner_.Release();
}

void SIP_Control::WakeTimer() {
    {
        std::lock_guard<std::mutex> g(timerLock_);
        timerRescan_ = true;
    }
    timerWake_.notify_all();
}

void SIP_Control::PollTimers() {
    timerOwner_.AssertOwner("SIP_Control::PollTimers");
    // Poll resends each due entry and returns those out of retries; the router handles each one
    // under the lock, and Locked then delivers their events.
    Locked([&] {
        auto exhausted = context_.retrans.Poll(
            [&](const CRetransManager::Entry& e) { context_.SendText(e.text, e.destination); });
        for (const auto& e : exhausted) {
            router_.OnExhausted(e);
        }
    });
}

void SIP_Control::OnDatagram(std::string_view datagram, const SipAddress& from) {
    // The first delivery binds the owner to the receive thread, and every later delivery is
    // checked against it.
    receiveOwner_.BindIfUnbound();
    receiveOwner_.AssertOwner("SIP_Control::OnDatagram");
    Locked([&] { router_.OnDatagram(datagram, from); });
}

// ---------------------------------------------------------------- events and media steps

void SIP_Control::RunMediaSteps(Lock& lock) {
    std::vector<SNotifyMsg>& pending = context_.pending;
    std::vector<SNotifyMsg> held;
    // Continuations may add further steps or set localSdpUsed again; the loop keeps running until
    // none remain.
    while (!context_.mediaSteps.empty() || context_.localSdpUsed) {
        // Example: pending [A]; the first step's continuation adds B and the second's adds C; held
        // grows to [A,B], pending ends as [C], and after the loop it becomes [A,B,C].
        held.insert(held.end(), pending.begin(), pending.end());
        pending.clear();
        std::optional<SipStackContext::RemoteSdpStep> step;
        if (!context_.mediaSteps.empty()) {
            step = std::move(context_.mediaSteps.front());
            context_.mediaSteps.erase(context_.mediaSteps.begin());
        }
        // The exchange clears the flag, so LocalSdpUsed is called once each time the flag is set.
        const bool used = std::exchange(context_.localSdpUsed, false);
        ISipMedia& media = context_.Media();
        // Counted and the media reference taken while the lock is held, so SetMedia cannot swap
        // the media before the call.
        ++mediaCalls_;
        lock.unlock();
        // Stays 0 when the pass only reported LocalSdpUsed.
        int result = 0;
        if (used) {
            media.LocalSdpUsed();
        }
        if (step) {
            result = media.ApplyRemoteSdp(step->sdp, step->isAnswer, step->offerer);
        }
        lock.lock();
        if (--mediaCalls_ == 0) {
            mediaIdle_.notify_all();
        }
        if (step && step->then) {
            // An exception from a continuation is logged, and the remaining steps still run.
            try {
                step->then(result);
            } catch (const std::exception& e) {
                LogError("OnReceive()", std::string("There is an excepion occured! ") + e.what());
            }
        }
    }
    pending.insert(pending.begin(), held.begin(), held.end());
}

void SIP_Control::Flush(Lock& lock) {
    RunMediaSteps(lock);
    std::vector<SNotifyMsg> events;
    // The events and the sink are taken while the lock is held, so events added and sink changes
    // made after the unlock belong to a later flush.
    events.swap(context_.pending);
    NotifySink sink = sink_;
    lock.unlock();
    if (events.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> g(deliverLock_);
        deliverQueue_.insert(deliverQueue_.end(), events.begin(), events.end());
        // Only one thread delivers at a time: others append and return, so sink calls never
        // overlap and keep queue order, and a sink that calls into the stack returns without
        // recursing.
        if (delivering_) {
            return;  // the thread that is delivering takes these too, in order
        }
        delivering_ = true;
    }
    while (true) {
        SNotifyMsg next;
        {
            std::lock_guard<std::mutex> g(deliverLock_);
            if (deliverQueue_.empty()) {
                delivering_ = false;
                return;
            }
            next = deliverQueue_.front();
            deliverQueue_.pop_front();
        }
        // The sink copied by the thread that started delivering is used for events that other
        // threads queued as well.
        if (sink) {
            sink(next);
        }
    }
}

// ---------------------------------------------------------------- line queries

namespace {

// The line asked for when it qualifies, else the first that does (0: none does).
bool KeepOrFirst(int& lineId, bool keep, int first) {
    // Example: asking for an idle 1112 while 1113 is active sets lineId to 1113 and returns true;
    // with no qualifying line, false and lineId unchanged.
    if (keep) {
        return true;
    }
    if (first == 0) {
        return false;
    }
    lineId = first;
    return true;
}

}  // namespace

bool SIP_Control::FindActiveLine(int& lineId) {
    Lock l(lock_);
    const CCallLine* line = context_.calls.Find(lineId);
    // The id is looked up as given, without ResolveLine, unlike GetLineState and SetLineState.
    return KeepOrFirst(lineId, line && line->state != CCallLine::e_idle, context_.calls.FirstActive());
}

bool SIP_Control::HasActiveLine() {
    Lock l(lock_);
    return context_.calls.AnyActive();
}

bool SIP_Control::HasIncomingLine() {
    Lock l(lock_);
    return context_.calls.AnyInState(CCallLine::e_wait_user);
}

bool SIP_Control::FindTalkingLine(int& lineId) {
    Lock l(lock_);
    const CCallLine* line = context_.calls.Find(lineId);
    return KeepOrFirst(lineId, line && CCallLine::IsTalking(line->state), context_.calls.FirstTalking());
}

bool SIP_Control::HasTalkingLine() {
    Lock l(lock_);
    return context_.calls.AnyTalking();
}

int SIP_Control::CountBusyLines() {
    Lock l(lock_);
    return context_.calls.CountBusy();
}

void SIP_Control::DumpLineStates() {
    Lock l(lock_);
    (void)context_.calls.DumpLineStates();
}

int SIP_Control::GetLineState(int lineId) {
    Lock l(lock_);
    return context_.calls.GetLineState(context_.ResolveLine(lineId));
}

void SIP_Control::SetLineState(int state, int lineId) {
    Lock l(lock_);
    // An id that resolves to no line changes nothing and is not reported.
    if (CCallLine* line = context_.calls.Find(context_.ResolveLine(lineId))) {
        line->state = state;
    }
}
