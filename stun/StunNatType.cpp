// The RFC 3489 NAT classification.
#include "stun/StunNatType.h"

#include <openssl/rand.h>

#include <random>

#include "stun/LocalPorts.h"
#include "stun/UdpStunTransport.h"

namespace {

enum TestIndex { kTestI, kTestI2, kTestII, kTestIII, kTestHairpin, kTestCount };

// The first byte of each test's transaction id, as RFC 3489 clients traditionally number them.
constexpr uint8_t kTestNumber[kTestCount] = {1, 10, 2, 3, 11};

StunTransactionId NewTransactionId(uint8_t testNumber) {
    StunTransactionId id{};
    if (RAND_bytes(id.data(), static_cast<int>(id.size())) != 1) {
        std::random_device device;
        for (auto& b : id) {
            b = static_cast<uint8_t>(device());
        }
    }
    id[0] = testNumber;
    return id;
}

struct Probe {
    StunTransactionId id;
    bool answered = false;
    bool failed = false;  // an error response ended the transaction: it is not sent again
    bool withChangeRequest = true;
    bool Pending() const { return !answered && !failed; }
};

// RFC 5389 7.3.4: the server does not know an attribute we sent (CHANGE-REQUEST).
constexpr int kErrorUnknownAttribute = 420;

class Classifier {
public:
    Classifier(StunTransport& transport, const StunAddress& server, uint16_t localPort)
        : transport_(transport), server_(server), localPort_(localPort) {
        for (int i = 0; i < kTestCount; ++i) {
            probes_[i].id = NewTransactionId(kTestNumber[i]);
        }
    }

    StunNatResult Run(const StunTiming& timing) {
        StunNatResult result;
        if (!transport_.Open(0, localPort_) || !transport_.Open(1, static_cast<uint16_t>(localPort_ + 1))) {
            transport_.Close();
            result.type = kStunTypeFailure;
            return result;
        }
        const auto deadline = std::chrono::steady_clock::now() + timing.deadline;
        int silentRounds = 0;
        for (int round = 0; round < timing.maxRounds && silentRounds <= 6; ++round) {
            if (std::chrono::steady_clock::now() > deadline) {
                break;
            }
            const auto wait = silentRounds == 0 ? std::chrono::milliseconds(0) : timing.roundWait;
            const int rc = transport_.Wait(wait);
            if (rc < 0) {
                transport_.Close();
                result.type = kStunTypeFailure;
                return result;
            }
            if (rc == 0) {
                ++silentRounds;
                SendUnanswered(timing);
                continue;
            }
            if (ReadAnswers()) {
                silentRounds = 0;
            }
            if (resendI_) {
                resendI_ = false;
                Send(kTestI, 0, server_, 0, timing);
            }
            // The silent rounds wait for answers still missing; with none missing the result
            // cannot change any more (a server on the same machine answers every test at once).
            if (Complete()) {
                break;
            }
        }
        transport_.Close();

        result.mapped = mapped_;
        result.hairpin = probes_[kTestHairpin].answered;
        result.preservesPort = probes_[kTestI].answered && mapped_.port == localPort_;
        result.type = Classify();
        return result;
    }

private:
    void Send(TestIndex test, int slot, const StunAddress& to, uint32_t flags, const StunTiming& timing) {
        const Probe& probe = probes_[test];
        transport_.Send(slot, EncodeStunBindingRequest(probe.id, flags, probe.withChangeRequest), to);
        transport_.Pause(timing.pauseAfterSend);
    }

    void SendUnanswered(const StunTiming& timing) {
        const bool haveI = probes_[kTestI].answered;
        if (probes_[kTestI].Pending()) {
            Send(kTestI, 0, server_, 0, timing);
        }
        if (haveI && changedIp_ != 0 && probes_[kTestI2].Pending()) {
            Send(kTestI2, 0, StunAddress{changedIp_, server_.port}, 0, timing);
        }
        if (probes_[kTestII].Pending()) {
            Send(kTestII, 1, server_, kStunChangeIp, timing);
        }
        if (probes_[kTestIII].Pending()) {
            Send(kTestIII, 1, server_, kStunChangePort, timing);
        }
        if (haveI && mapped_.ip != 0 && probes_[kTestHairpin].Pending()) {
            Send(kTestHairpin, 0, mapped_, 0, timing);
        }
    }

    // Every test that can be sent has its answer or its error.
    bool Complete() const {
        const bool haveI = probes_[kTestI].answered;
        const auto done = [this](TestIndex t) { return !probes_[t].Pending(); };
        return done(kTestI) && done(kTestII) && done(kTestIII) &&
               (done(kTestI2) || !haveI || changedIp_ == 0) &&
               (done(kTestHairpin) || !haveI || mapped_.ip == 0);
    }

    // An error response ends its test at once; test I, refused for its CHANGE-REQUEST, is asked
    // again as a plain Binding Request (a new transaction) since only its mapping matters.
    // True when test I is to be sent again now.
    bool AcceptError(int test, int slot, const StunAddress& from, const StunMessage& msg) {
        const int expectedSlot = test == kTestII || test == kTestIII ? 1 : 0;
        const bool fromServer = from.ip == server_.ip || (changedIp_ != 0 && from.ip == changedIp_);
        if (slot != expectedSlot || !fromServer || !probes_[test].Pending()) {
            return false;
        }
        if (test == kTestI && probes_[kTestI].withChangeRequest && msg.errorCode == kErrorUnknownAttribute) {
            probes_[kTestI].id = NewTransactionId(kTestNumber[kTestI]);
            probes_[kTestI].withChangeRequest = false;
            return true;
        }
        probes_[test].failed = true;
        return false;
    }

    // Reads every pending datagram; true when test I was answered for the first time.
    bool ReadAnswers() {
        bool firstI = false;
        for (int slot = 0; slot < 2; ++slot) {
            for (int guard = 0; guard < 64; ++guard) {
                auto datagram = transport_.Receive(slot);
                if (!datagram) {
                    break;
                }
                auto msg = DecodeStunMessage(datagram->bytes.data(), datagram->bytes.size());
                if (!msg) {
                    continue;
                }
                if (msg->type == kStunBindingErrorResponse) {
                    const int test = TestOf(msg->id);
                    if (test >= 0 && AcceptError(test, slot, datagram->from, *msg)) {
                        resendI_ = true;
                    }
                    continue;
                }
                firstI |= Accept(slot, datagram->from, *msg);
            }
        }
        return firstI;
    }

    int TestOf(const StunTransactionId& id) const {
        for (int i = 0; i < kTestCount; ++i) {
            if (probes_[i].id == id) {
                return i;
            }
        }
        return -1;
    }

    // An answer counts only with one of our full transaction ids, on the socket the test was
    // sent from, from the address the test was sent to (or that the server was asked to use).
    bool Accept(int slot, const StunAddress& from, const StunMessage& msg) {
        const int test = TestOf(msg.id);
        if (test < 0 || !probes_[test].Pending()) {
            return false;
        }
        switch (test) {
            case kTestI:
                if (slot != 0 || from != server_ || msg.type != kStunBindingResponse ||
                    !msg.MappedAddress()) {
                    return false;
                }
                mapped_ = *msg.MappedAddress();
                changedIp_ = msg.changed ? msg.changed->ip : 0;
                changedPort_ = msg.changed ? msg.changed->port : 0;
                probes_[kTestI].answered = true;
                return true;
            case kTestI2:
                if (slot != 0 || from != StunAddress{changedIp_, server_.port} ||
                    msg.type != kStunBindingResponse || !msg.MappedAddress()) {
                    return false;
                }
                mappedIpSame_ = *msg.MappedAddress() == mapped_;
                break;
            case kTestII:
                if (slot != 1 || msg.type != kStunBindingResponse || from.ip == server_.ip ||
                    (changedIp_ != 0 && from.ip != changedIp_)) {
                    return false;
                }
                break;
            case kTestIII:
                if (slot != 1 || msg.type != kStunBindingResponse || from.ip != server_.ip ||
                    from.port == server_.port || (changedPort_ != 0 && from.port != changedPort_)) {
                    return false;
                }
                break;
            case kTestHairpin:
                // Our own request comes back through the NAT when it supports hairpinning.
                if (slot != 0 || from != mapped_) {
                    return false;
                }
                break;
            default:
                return false;
        }
        probes_[test].answered = true;
        return false;
    }

    int Classify() {
        if (!probes_[kTestI].answered) {
            return kStunTypeBlocked;
        }
        const bool behindNat = !transport_.CanBind(mapped_.ip);
        if (!behindNat) {
            return probes_[kTestII].answered ? kStunTypeOpen : kStunTypeSymmetricFirewall;
        }
        if (!mappedIpSame_) {
            return kStunTypeSymmetric;
        }
        if (probes_[kTestII].answered) {
            return kStunTypeFullCone;
        }
        if (probes_[kTestIII].answered) {
            return kStunTypeRestrictedCone;
        }
        return kStunTypePortRestrictedCone;
    }

    StunTransport& transport_;
    StunAddress server_;
    uint16_t localPort_;
    Probe probes_[kTestCount];
    StunAddress mapped_;
    uint32_t changedIp_ = 0;
    uint16_t changedPort_ = 0;
    bool mappedIpSame_ = true;
    bool resendI_ = false;
};

}  // namespace

StunNatResult RunStunNatType(StunTransport& transport, const StunAddress& server, uint16_t localPort,
                             const StunTiming& timing) {
    Classifier classifier(transport, server, localPort);
    return classifier.Run(timing);
}

int StunNatType(const StunAddress& server, uint16_t localPort, bool& preservesPort, bool& hairpin,
                StunAddress& mapped) {
    if (localPort == 0) {
        localPort = RandomPort();
    }
    UdpStunTransport transport;
    const StunNatResult result = RunStunNatType(transport, server, localPort);
    preservesPort = result.preservesPort;
    hairpin = result.hairpin;
    if (result.mapped.ip != 0) {
        mapped = result.mapped;
    }
    return result.type;
}
