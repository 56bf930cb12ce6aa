// In-process datagram network for tests.
#include "sip/stack/CLoopNetwork.h"

#include <atomic>

namespace {
std::uint64_t Key(const SipAddress& a) {
    return (static_cast<std::uint64_t>(a.ip) << 16) | a.port;
}
}  // namespace

class CLoopNetwork::Endpoint : public ISipTransport {
public:
    explicit Endpoint(CLoopNetwork& net) : net_(net) {}
    ~Endpoint() override { Stop(); }

    // A second Start returns true and keeps the first address and callback; Attach fills in the
    // chosen address in bound.
    bool Start(const SipAddress& local, ReceiveFn onReceive, std::string& error) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (running_) {
            return true;
        }
        SipAddress bound = local;
        if (!net_.Attach(this, bound, error)) {
            return false;
        }
        local_ = bound;
        onReceive_ = std::move(onReceive);
        running_ = true;
        return true;
    }
    // The destructor calls this, so a destroyed started endpoint is taken out of the network's
    // map.
    void Stop() override {
        std::lock_guard<std::mutex> guard(lock_);
        if (running_) {
            net_.Detach(this);
            running_ = false;
        }
    }
    bool Running() const override {
        std::lock_guard<std::mutex> guard(lock_);
        return running_;
    }
    // The local address is copied under the endpoint lock and the send happens after releasing it,
    // so this path never holds both locks; -1 when not started.
    int SendTo(std::string_view datagram, const SipAddress& to) override {
        SipAddress from;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!running_) {
                return -1;
            }
            from = local_;
        }
        return net_.Send(datagram, from, to);
    }
    SipAddress LocalAddress() const override {
        std::lock_guard<std::mutex> guard(lock_);
        return local_;
    }
    // The callback is copied under the lock and run after releasing it, so it may call SendTo or
    // Stop on this endpoint without deadlocking; a stopped endpoint ignores the datagram.
    void Deliver(const Datagram& d) {
        ReceiveFn fn;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!running_) {
                return;
            }
            fn = onReceive_;
        }
        if (fn) {
            fn(d.data, d.from);
        }
    }

private:
    CLoopNetwork& net_;
    mutable std::mutex lock_;
    bool running_ = false;
    SipAddress local_;
    ReceiveFn onReceive_;
};

CLoopNetwork::~CLoopNetwork() = default;

std::unique_ptr<ISipTransport> CLoopNetwork::CreateTransport() {
    return std::make_unique<Endpoint>(*this);
}

bool CLoopNetwork::Attach(Endpoint* endpoint, SipAddress& local, std::string& error) {
    std::lock_guard<std::mutex> guard(lock_);
    if (local.ip == 0) {
        local.ip = 0x7f000001;
    }
    if (local.port == 0) {
        while (endpoints_.count(Key(SipAddress{local.ip, nextPort_}))) {
            ++nextPort_;
        }
        local.port = nextPort_++;
    }
    if (endpoints_.count(Key(local))) {
        error = "bind(): address in use";
        return false;
    }
    endpoints_[Key(local)] = endpoint;
    return true;
}

// Removes only the first entry pointing at the endpoint; each Start adds one.
void CLoopNetwork::Detach(Endpoint* endpoint) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = endpoints_.begin(); it != endpoints_.end(); ++it) {
        if (it->second == endpoint) {
            endpoints_.erase(it);
            return;
        }
    }
}

// Every datagram lands in sent_ before the drop filter runs, so Sent() also lists dropped ones. A
// dropped datagram, or one to an address with no endpoint, still reports its full size as sent. It
// becomes due at now plus the delay.
int CLoopNetwork::Send(std::string_view data, const SipAddress& from, const SipAddress& to) {
    std::lock_guard<std::mutex> guard(lock_);
    Datagram d{std::string(data), from, to, clock_.NowMs() + delayMs_};
    sent_.push_back(d);
    if (drop_ && drop_(d)) {
        ++dropped_;
        return static_cast<int>(data.size());
    }
    queue_.push_back(std::move(d));
    return static_cast<int>(data.size());
}

void CLoopNetwork::SetDropFilter(DropFilter filter) {
    std::lock_guard<std::mutex> guard(lock_);
    drop_ = std::move(filter);
}

void CLoopNetwork::SetDelayMs(int delayMs) {
    std::lock_guard<std::mutex> guard(lock_);
    delayMs_ = delayMs;
}

// Each round takes the earliest queued datagram that is due and delivers it after releasing the
// lock, so receive callbacks can send; their datagrams join the queue and are delivered in later
// rounds if already due. Datagrams for unbound addresses are discarded and not counted.
int CLoopNetwork::Pump() {
    int delivered = 0;
    // Bounded: a loop of endpoints answering each other forever must not hang a test.
    for (int guardCount = 0; guardCount < 10000; ++guardCount) {
        Datagram d;
        Endpoint* target = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock_);
            const auto now = clock_.NowMs();
            auto it = queue_.begin();
            // Datagrams not yet due are skipped but stay queued; with a delay and a manual clock
            // nothing moves until the clock reaches dueMs.
            while (it != queue_.end() && it->dueMs > now) {
                ++it;
            }
            if (it == queue_.end()) {
                break;
            }
            d = std::move(*it);
            queue_.erase(it);
            const auto found = endpoints_.find(Key(d.to));
            if (found != endpoints_.end()) {
                target = found->second;
            }
        }
        if (target) {
            target->Deliver(d);
            ++delivered;
        }
    }
    return delivered;
}

// Returns a copy, so the caller can read it while endpoints keep sending.
std::vector<CLoopNetwork::Datagram> CLoopNetwork::Sent() const {
    std::lock_guard<std::mutex> guard(lock_);
    return sent_;
}

void CLoopNetwork::ClearSent() {
    std::lock_guard<std::mutex> guard(lock_);
    sent_.clear();
}

int CLoopNetwork::Dropped() const {
    std::lock_guard<std::mutex> guard(lock_);
    return dropped_;
}
