// SIP_Control core: configuration, module start and stop, the retransmission thread, event
// delivery, the transport's send and receive paths and the line queries.
#include "sip/stack/SIP_Control.h"

#include <chrono>
#include <utility>

#include "app/Log.h"
#include "sip/stack/CUdpTransport.h"
#include "sip/stack/CallLineIds.h"
#include "sip/stack/SipMessageAdapter.h"
#include "sip/stack/SipRandom.h"

SIP_Control::SIP_Control() : SIP_Control(SipControlOptions{}) {}

SIP_Control::SIP_Control(SipControlOptions options)
    : transport_(options.transport ? std::move(options.transport) : std::make_unique<CUdpTransport>()),
      clock_(options.clock ? *options.clock : steadyClock_),
      timerThreadEnabled_(options.timerThread),
      scramble_(options.scramble ? *options.scramble : SipWireScramble::FromEnvironment()),
      retrans_(clock_) {}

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
    mediaIdle_.wait(l, [this] { return mediaCalls_ == 0; });
    media_ = media;
}

void SIP_Control::SetAccount(const std::string& user, const std::string& password,
                             const std::string& domain) {
    Lock l(lock_);
    user_ = user;
    password_ = password;
    domain_ = domain;
}

void SIP_Control::SetListenAddress(std::uint16_t port, std::uint32_t ip) {
    Lock l(lock_);
    listen_ = SipAddress{ip, port};
}

void SIP_Control::SetListenPort(std::uint16_t port) {
    Lock l(lock_);
    listen_.port = port;
}

void SIP_Control::SetServerAddress(std::uint32_t ip, std::uint16_t port) {
    Lock l(lock_);
    server_ = SipAddress{ip, port};
}

void SIP_Control::SetContactAddress(std::uint32_t ip, std::uint16_t port) {
    Lock l(lock_);
    contact_ = SipAddress{ip, port};
}

void SIP_Control::SetT1(int ms) {
    Lock l(lock_);
    retrans_.SetT1(ms);
}

void SIP_Control::SetAuthorize(bool authorize) {
    Lock l(lock_);
    authorizeRegister_ = authorize;
}

bool SIP_Control::IsRegistered() {
    Lock l(lock_);
    return regState_ == 1;
}

int SIP_Control::GetRegisterState() {
    Lock l(lock_);
    return regState_;
}

int SIP_Control::GetExpires() {
    Lock l(lock_);
    return expires_;
}

void SIP_Control::SetExpires(int seconds) {
    Lock l(lock_);
    expires_ = seconds;
}

int SIP_Control::GetMinExpires() {
    Lock l(lock_);
    return minExpires_;
}

void SIP_Control::SetPeerNumber(const std::string& number) {
    Lock l(lock_);
    peerNumber_ = number;
}

std::string SIP_Control::GetPeerNumber() {
    Lock l(lock_);
    return peerNumber_;
}

int SIP_Control::SendKeepAlive() {
    Lock l(lock_);
    return SendText("\r\n\r\n", server_);
}

int SIP_Control::CurrentLineId() {
    Lock l(lock_);
    return currentLine_;
}

SipAddress SIP_Control::BoundAddress() {
    return transport_->LocalAddress();
}

int SIP_Control::SetCallParams(int signal, int volume, int duration) {
    Lock l(lock_);
    dtmf_ = DtmfParams{signal, volume, duration};
    return 0;
}

// ---------------------------------------------------------------- module

bool SIP_Control::StartModule() {
    std::lock_guard<std::mutex> module(moduleLock_);
    if (timerThreadEnabled_ && !timerThread_.joinable()) {
        {
            std::lock_guard<std::mutex> g(timerLock_);
            timerStop_ = false;
        }
        timerThread_ = std::thread(&SIP_Control::TimerLoop, this);
    }
    if (transport_->Running()) {
        return true;
    }
    SipAddress listen;
    {
        Lock l(lock_);
        listen = listen_;
    }
    if (listen.port == 0) {
        LogError("StartModule()", "listen port null");
        return false;
    }
    if (listen.ip == 0) {
        TalkLog() << LogErrorPrefix << "listen IP is empty, using INADDR_ANY instead......";
    }
    std::string error;
    // The transport's thread calls back into OnDatagram, which takes lock_: never hold it here.
    if (!transport_->Start(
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
        timerStop_ = true;
    }
    timerWake_.notify_all();
    if (timerThread_.joinable()) {
        if (timerThread_.get_id() == std::this_thread::get_id()) {
            timerThread_.detach();
        } else {
            timerThread_.join();
        }
    }
    transport_->Stop();
    receiveOwner_.Release();  // a new start may deliver on a new thread
    return 0;
}

void SIP_Control::TimerLoop() {
    timerOwner_.Bind();
    std::unique_lock<std::mutex> g(timerLock_);
    while (!timerStop_) {
        timerWake_.wait_for(g, std::chrono::milliseconds(CRetransManager::kTickMs),
                            [&] { return timerStop_; });
        if (timerStop_) {
            break;
        }
        g.unlock();
        PollTimers();
        g.lock();
    }
    timerOwner_.Release();
}

void SIP_Control::PollTimers() {
    timerOwner_.AssertOwner("SIP_Control::PollTimers");
    Locked([&] {
        auto exhausted =
            retrans_.Poll([&](const CRetransManager::Entry& e) { SendText(e.text, e.destination); });
        for (const auto& e : exhausted) {
            OnExhausted(e);
        }
    });
}

// ---------------------------------------------------------------- events

void SIP_Control::UpNotify(int type, int lineId, int code, const std::string* number) {
    SNotifyMsg msg;
    msg.type = type;
    msg.code = code;
    msg.lineId = CallLineIds::MeansCurrentLine(lineId) ? currentLine_ : lineId;
    if (number) {
        msg.SetText(*number);
    } else if (CCallLine* line = calls_.Find(msg.lineId)) {
        msg.SetText(line->peerNumber);
    }
    pending_.push_back(msg);
}

void SIP_Control::AfterRemoteSdp(const std::string* sdp, bool isAnswer, bool offerer,
                                 std::function<void(int result)> then) {
    if (!sdp) {
        if (then) {
            then(0);
        }
        return;
    }
    mediaSteps_.push_back(RemoteSdpStep{*sdp, isAnswer, offerer, std::move(then)});
}

std::string SIP_Control::LocalSdp(int audioDirection) {
    localSdpUsed_ = true;
    return Media().LocalSdp(audioDirection);
}

void SIP_Control::RunMediaSteps(Lock& lock) {
    std::vector<SNotifyMsg> held;
    while (!mediaSteps_.empty() || localSdpUsed_) {
        held.insert(held.end(), pending_.begin(), pending_.end());
        pending_.clear();
        std::optional<RemoteSdpStep> step;
        if (!mediaSteps_.empty()) {
            step = std::move(mediaSteps_.front());
            mediaSteps_.erase(mediaSteps_.begin());
        }
        const bool used = std::exchange(localSdpUsed_, false);
        ISipMedia& media = Media();
        ++mediaCalls_;
        lock.unlock();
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
            try {
                step->then(result);
            } catch (const std::exception& e) {
                LogError("OnReceive()", std::string("There is an excepion occured! ") + e.what());
            }
        }
    }
    pending_.insert(pending_.begin(), held.begin(), held.end());
}

void SIP_Control::Flush(Lock& lock) {
    RunMediaSteps(lock);
    std::vector<SNotifyMsg> events;
    events.swap(pending_);
    NotifySink sink = sink_;
    lock.unlock();
    if (events.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> g(deliverLock_);
        deliverQueue_.insert(deliverQueue_.end(), events.begin(), events.end());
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
        if (sink) {
            sink(next);
        }
    }
}

// ---------------------------------------------------------------- transport

bool SIP_Control::AcceptSource(const SipAddress& from) const {
    return (server_.IsSet() && from == server_) || (explicitPeer_.IsSet() && from == explicitPeer_);
}

SipAddress SIP_Control::Destination() const {
    return explicitPeer_.IsSet() ? explicitPeer_ : server_;
}

int SIP_Control::SendText(const std::string& text, const SipAddress& to) {
    if (!to.IsSet()) {
        LogError("SendMsg()", "not specify peer address");
        return -1;
    }
    std::string wire = text;
    scramble_.ScrambleOutgoing(wire);
    if (text.size() > 7) {
        LogSipMessage(false, MaskDigestResponses(text));
    }
    return transport_->SendTo(wire, to);
}

int SIP_Control::SendMessage(CSipMessage& msg, const SipAddress& to, const char* where, int retransKind,
                             int lineId) {
    char buffer[CSipMessage::kMaxMessage];
    const int n = msg.Encode(buffer, sizeof buffer);
    if (n < 0) {
        LogError(where, "Encode error");
        return -1;
    }
    std::string text(buffer, static_cast<size_t>(n));
    const int sent = SendText(text, to);
    if (retransKind != 0 && sent > 0) {
        retrans_.Add(retransKind, msg.callId.value.Str(), msg.cseq.number, SipMethodName(msg.cseq.method),
                     text, to, lineId);
    }
    return sent;
}

void SIP_Control::OnDatagram(std::string_view datagram, const SipAddress& from) {
    receiveOwner_.BindIfUnbound();
    receiveOwner_.AssertOwner("SIP_Control::OnDatagram");
    Locked([&] {
        if (!AcceptSource(from)) {
            LogInfo("OnReceive()",
                    "datagram from " + from.ToString() + " dropped: not the server or the call's peer");
            return;
        }
        const std::string text = scramble_.UnscrambleIncoming(datagram);
        if (text.find_first_not_of("\r\n") == std::string::npos) {
            return;  // keep-alive
        }
        LogSipMessage(true, MaskDigestResponses(text));
        std::string work = text;  // the codec may change the text it decodes
        if (received_.Decode(work.data(), static_cast<int>(work.size())) != 0) {
            LogError("OnReceive()", "sip decode return invalid");
            AnswerUndecodable(received_);
            return;
        }
        // Only the five mandatory headers are decoded so far; the handlers read the others.
        received_.DecodeFields();
        receivedBody_ = std::string(SipMessageAdapter::BodyText(text, received_));
        try {
            OnReceive(from);
        } catch (const std::exception& e) {
            LogError("OnReceive()", std::string("There is an excepion occured! ") + e.what());
        }
    });
}

void SIP_Control::AnswerUndecodable(CSipMessage& m) {
    // RFC 3261 21.4.1 and 18.3: a request that cannot be understood (a repeated Call-ID, a
    // Content-Length past the datagram, a body that does not parse) gets 400, when it names
    // its transaction well enough to be answered. An ACK is never answered.
    if (!m.startLine.IsRequest() || m.startLine.kind == e_req_ack || m.startLine.method.Empty()) {
        return;
    }
    const int mandatory[] = {e_hA_via, e_hA_from, e_hA_to, e_hA_call_id, e_hA_cseq};
    for (int index : mandatory) {
        if (!m.HasA(index)) {
            return;
        }
    }
    if (m.from.Decode() != 0 || m.to.Decode() != 0 || m.callId.Decode() != 0 || m.cseq.Decode() != 0 ||
        m.via.Decode() != 0) {
        return;
    }
    SendResponse(m, 400, nullptr, false);
}

const std::string* SIP_Control::ReceivedSdp() const {
    return received_.HasSdp() && !receivedBody_.empty() ? &receivedBody_ : nullptr;
}

// ---------------------------------------------------------------- addresses

std::string SIP_Control::LocalIpText() const {
    if (contact_.ip != 0) {
        return Ipv4Text(contact_.ip);
    }
    const SipAddress bound = transport_->LocalAddress();
    if (bound.ip != 0) {
        return bound.IpText();
    }
    return listen_.ip != 0 ? Ipv4Text(listen_.ip) : "127.0.0.1";
}

int SIP_Control::LocalSipPort() const {
    if (contact_.port != 0) {
        return contact_.port;
    }
    const SipAddress bound = transport_->LocalAddress();
    return bound.port != 0 ? bound.port : listen_.port;
}

std::string SIP_Control::DomainText() const {
    return domain_.empty() ? server_.IpText() : domain_;
}

std::string SIP_Control::OurUri() const {
    return "sip:" + user_ + "@" + DomainText();
}

void SIP_Control::SetContact(CSipMessage& m, const std::string& user) const {
    m.contact.uri.user.Assign(user);
    m.contact.uri.host.Assign(LocalIpText());
    m.contact.uri.port = static_cast<std::uint16_t>(LocalSipPort());
    m.SetMaskA(SipBit(e_hA_contact));
}

void SIP_Control::FillNewVia(SVia& via) const {
    via.Reset();
    via.protocol.Assign("SIP/2.0");
    via.transport.Assign("UDP");
    via.host.Assign(LocalIpText());
    via.port = static_cast<std::uint16_t>(LocalSipPort());
    via.branch.Assign("z9hG4bK" + SipRandom::HexToken(10));
}

ISipMedia& SIP_Control::Media() {
    if (media_) {
        return *media_;
    }
    if (!basicMedia_) {
        basicMedia_ = std::make_unique<CBasicSdpMedia>(LocalIpText(), 16384);
    }
    return *basicMedia_;
}

int SIP_Control::ResolveLine(int lineId) const {
    return CallLineIds::MeansCurrentLine(lineId) ? currentLine_ : lineId;
}

void SIP_Control::SetCurrentLine(int lineId) {
    if (lineId != currentLine_) {
        previousLine_ = currentLine_;
        currentLine_ = lineId;
    }
}

void SIP_Control::RemoveLine(int lineId, bool report) {
    CCallLine* line = calls_.Find(lineId);
    if (!line) {
        return;
    }
    const std::string number = line->peerNumber;
    calls_.Remove(lineId);
    if (report) {
        UpNotify(SNotifyMsg::e_line_released, lineId, 0, &number);
    }
    if (currentLine_ == lineId) {
        const int back = calls_.Find(previousLine_) ? previousLine_ : calls_.FirstActive();
        currentLine_ = back ? back : CallLineIds::kCurrentLine;
    }
}

// ---------------------------------------------------------------- line queries

namespace {

// The line asked for when it qualifies, else the first that does (0: none does).
bool KeepOrFirst(int& lineId, bool keep, int first) {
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
    const CCallLine* line = calls_.Find(lineId);
    return KeepOrFirst(lineId, line && line->state != CCallLine::e_idle, calls_.FirstActive());
}

bool SIP_Control::HasActiveLine() {
    Lock l(lock_);
    return calls_.AnyActive();
}

bool SIP_Control::HasIncomingLine() {
    Lock l(lock_);
    return calls_.AnyInState(CCallLine::e_wait_user);
}

bool SIP_Control::FindTalkingLine(int& lineId) {
    Lock l(lock_);
    const CCallLine* line = calls_.Find(lineId);
    return KeepOrFirst(lineId, line && CCallLine::IsTalking(line->state), calls_.FirstTalking());
}

bool SIP_Control::HasTalkingLine() {
    Lock l(lock_);
    return calls_.AnyTalking();
}

int SIP_Control::CountBusyLines() {
    Lock l(lock_);
    return calls_.CountBusy();
}

void SIP_Control::DumpLineStates() {
    Lock l(lock_);
    (void)calls_.DumpLineStates();
}

int SIP_Control::GetLineState(int lineId) {
    Lock l(lock_);
    return calls_.GetLineState(ResolveLine(lineId));
}

void SIP_Control::SetLineState(int state, int lineId) {
    Lock l(lock_);
    if (CCallLine* line = calls_.Find(ResolveLine(lineId))) {
        line->state = state;
    }
}

void SIP_Control::ResetTargets() {
    Lock l(lock_);
    lastResponseCode_ = 0;
    switch_ = LineSwitch{};
    explicitPeer_ = SipAddress{};
}
