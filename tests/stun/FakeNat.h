// An in-memory NAT and RFC 3489 server behind the StunTransport seam: the scripted responder
// for every NAT type. No datagram leaves the process; waits return at once.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <utility>

#include "stun/StunTransport.h"

// Blocked drops every request. Open and SymmetricFirewall do not translate. The rest differ in how
// they map outgoing traffic and what inbound traffic they admit.
enum class NatKind { Open, FullCone, Restricted, PortRestricted, Symmetric, SymmetricFirewall, Blocked };

struct FakeNatConfig {
    NatKind kind = NatKind::FullCone;
    bool hairpin = false;
    bool preservePort = false;
    bool failSecondSocket = false;  // the port above the local one is taken
    bool corruptId = false;         // answers carry a transaction id that differs in its last byte
    bool wrongSource = false;       // test I is answered from an address other than the server's
    // An RFC 5389 server without RFC 5780: it answers with XOR-MAPPED-ADDRESS alone and refuses
    // any request carrying CHANGE-REQUEST with error 420.
    bool modernServer = false;
};

class FakeNat : public StunTransport {
public:
    // Both slots are bound on this one address, and CanBind accepts no other.
    static constexpr uint32_t kLocalIp = 0x0A010102;          // 10.1.1.2 (in memory only)
    static constexpr uint32_t kPublicIp = 0xC6336407;         // 198.51.100.7
    static constexpr StunAddress kServer{0xC0000201, 3478};   // 192.0.2.1
    static constexpr StunAddress kChanged{0xC0000202, 3479};  // 192.0.2.2

    // Slots 0 and 1 index fixed two-element arrays, so only those two slots may be used.
    explicit FakeNat(FakeNatConfig config) : config_(config) {}

    bool Open(int slot, uint16_t port) override {
        if (slot == 1 && config_.failSecondSocket) {
            return false;
        }
        localPort_[slot] = port;
        return true;
    }

    bool Send(int slot, const std::vector<uint8_t>& bytes, const StunAddress& to) override {
        // Every call counts toward sent(), including under Blocked, where nothing is answered.
        ++sent_;
        if (config_.kind == NatKind::Blocked) {
            return true;
        }
        const StunAddress outside = MapOutgoing(slot, to);
        // Permissions are recorded before the answer is built, so the destination just sent to is
        // admitted even under the restricted kinds.
        permittedIp_[slot].insert(to.ip);
        permitted_[slot].insert(std::make_pair(to.ip, to.port));
        if (IsServer(to)) {
            Answer(slot, bytes, to, outside);
        } else if (to == outside || (to.ip == kLocalIp && to.port == localPort_[0])) {
            if (config_.hairpin || !Translates()) {
                inbox_[0].push_back(StunDatagram{outside, bytes});
            }
        }
        return true;
    }

    // Returns at once; the time a real wait would have spent without an answer is added up.
    int Wait(std::chrono::milliseconds wait) override {
        // Reports readiness whenever either inbox holds a datagram. Otherwise the requested wait
        // is only added up and never actually spent.
        if (inbox_[0].empty() && inbox_[1].empty()) {
            silentWait_ += wait;
            return 0;
        }
        return 1;
    }

    std::optional<StunDatagram> Receive(int slot) override {
        if (inbox_[slot].empty()) {
            return std::nullopt;
        }
        // Each slot's inbox is first in, first out.
        StunDatagram d = inbox_[slot].front();
        inbox_[slot].pop_front();
        return d;
    }

    bool CanBind(uint32_t ip) override { return ip == kLocalIp; }
    void Pause(std::chrono::milliseconds) override {}
    void Close() override {}

    int sent() const { return sent_; }
    // The time the classification would have waited for answers that did not come.
    std::chrono::milliseconds silentWait() const { return silentWait_; }
    // How often each transaction was sent (modern server only): a retransmission repeats its id.
    const std::map<StunTransactionId, int>& requestsPerId() const { return requestsPerId_; }

private:
    // Open and SymmetricFirewall leave the local address and port unchanged. Every other kind maps
    // outgoing traffic to kPublicIp.
    bool Translates() const {
        return config_.kind != NatKind::Open && config_.kind != NatKind::SymmetricFirewall;
    }

    // Any of the four combinations of the two server IPs and two ports counts as the server.
    static bool IsServer(const StunAddress& a) {
        return (a.ip == kServer.ip || a.ip == kChanged.ip) &&
               (a.port == kServer.port || a.port == kChanged.port);
    }

    StunAddress MapOutgoing(int slot, const StunAddress& to) {
        if (!Translates()) {
            return StunAddress{kLocalIp, localPort_[slot]};
        }
        // A symmetric NAT gives each destination its own mapping; the others one per socket.
        const auto key = config_.kind == NatKind::Symmetric
                             ? std::make_pair(slot, (uint64_t{to.ip} << 16) | to.port)
                             : std::make_pair(slot, uint64_t{0});
        auto it = mappings_.find(key);
        if (it == mappings_.end()) {
            // preservePort applies only to the very first mapping ever made. Later ones take 40000
            // + 7 × existing mappings + slot; for example, a second mapping on slot 1 gets 40008.
            const uint16_t port = config_.preservePort && mappings_.empty()
                                      ? localPort_[slot]
                                      : static_cast<uint16_t>(40000 + mappings_.size() * 7 + slot);
            it = mappings_.emplace(key, port).first;
        }
        return StunAddress{kPublicIp, it->second};
    }

    // Restricted admits any port from an IP already sent to. The default branch covers
    // PortRestricted, Symmetric, SymmetricFirewall and Blocked, and needs the exact IP and port.
    bool Admits(int slot, const StunAddress& from) const {
        switch (config_.kind) {
            case NatKind::Open:
            case NatKind::FullCone:
                return true;
            case NatKind::Restricted:
                return permittedIp_[slot].count(from.ip) != 0;
            default:
                return permitted_[slot].count(std::make_pair(from.ip, from.port)) != 0;
        }
    }

    void Answer(int slot, const std::vector<uint8_t>& bytes, const StunAddress& to,
                const StunAddress& outside) {
        auto request = DecodeStunMessage(bytes.data(), bytes.size());
        if (!request || request->type != kStunBindingRequest) {
            return;
        }
        // The reply's source starts as the address the request went to. Each change flag then
        // swaps it to the other server IP or port.
        StunAddress from = to;
        const uint32_t flags = request->changeFlags.value_or(0);
        if (flags & kStunChangeIp) {
            from.ip = from.ip == kServer.ip ? kChanged.ip : kServer.ip;
        }
        if (flags & kStunChangePort) {
            from.port = from.port == kServer.port ? kChanged.port : kServer.port;
        }
        // wrongSource applies only to an unchanged reply from kServer, so the change tests still
        // come from the expected addresses.
        if (config_.wrongSource && from == kServer) {
            from.port = 5000;
        }
        StunTransactionId id = request->id;
        // The corrupted id goes into the reply only. requestsPerId_ is keyed by the id as sent.
        if (config_.corruptId) {
            id[15] ^= 0xFF;
        }
        if (config_.modernServer) {
            ++requestsPerId_[request->id];
            if (request->changeFlags) {
                // The ERROR-CODE value holds class 4 and number 20, which is the 420 error. It is
                // sent from the address the request went to, and NAT filtering is not applied.
                inbox_[slot].push_back(StunDatagram{to, ModernResponse(kStunBindingErrorResponse, id, 0x0009,
                                                                       {0, 0, 4, 20, 'U', 'n', 'k', '.'})});
                return;
            }
            // XOR-MAPPED-ADDRESS XORs the IP with the whole magic cookie and the port with its
            // upper 16 bits. The family byte 1 marks IPv4.
            const uint32_t x = outside.ip ^ kStunMagicCookie;
            const uint16_t p = outside.port ^ (kStunMagicCookie >> 16);
            inbox_[slot].push_back(
                StunDatagram{to, ModernResponse(kStunBindingResponse, id, 0x0020,
                                                {0, 1, uint8_t(p >> 8), uint8_t(p), uint8_t(x >> 24),
                                                 uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)})});
            return;
        }
        if (Admits(slot, from)) {
            inbox_[slot].push_back(
                StunDatagram{from, EncodeStunBindingResponse(id, outside, from, kChanged)});
        }
    }

    static std::vector<uint8_t> ModernResponse(uint16_t type, const StunTransactionId& id, uint16_t attribute,
                                               const std::vector<uint8_t>& value) {
        // Only the low byte of the length is filled, so one attribute whose value is under 252
        // bytes is all this can encode. The id's bytes follow the 4-byte header directly.
        std::vector<uint8_t> out = {uint8_t(type >> 8), uint8_t(type), 0, uint8_t(4 + value.size())};
        out.insert(out.end(), id.begin(), id.end());
        out.insert(out.end(), {uint8_t(attribute >> 8), uint8_t(attribute), 0, uint8_t(value.size())});
        out.insert(out.end(), value.begin(), value.end());
        return out;
    }

    FakeNatConfig config_;
    std::map<StunTransactionId, int> requestsPerId_;
    uint16_t localPort_[2] = {0, 0};
    // Keyed by slot and either zero or the packed destination; the value is the public port.
    std::map<std::pair<int, uint64_t>, uint16_t> mappings_;
    std::set<uint32_t> permittedIp_[2];
    std::set<std::pair<uint32_t, uint16_t>> permitted_[2];
    std::deque<StunDatagram> inbox_[2];
    int sent_ = 0;
    std::chrono::milliseconds silentWait_{0};
};
