// Local ports, STUN results and the address accessors.
#include "stun/LocalSetup.h"

#include <arpa/inet.h>

#include "app/Log.h"
#include "app/PreferenceSetting.h"
#include "stun/LocalAddress.h"
#include "stun/LocalPorts.h"
#include "stun/UdpStunTransport.h"

namespace {

// Each probe builds its own transport and destroys it when the probe returns.
StunNatResult ProbeOverUdp(const StunAddress& server, uint16_t localPort) {
    UdpStunTransport transport;
    return RunStunNatType(transport, server, localPort);
}

}  // namespace

// Copies only the fields LocalSetup uses. All other preferences are left out.
LocalSetupSettings LocalSetupSettingsOf(const PreferenceSetting& s) {
    LocalSetupSettings l;
    l.LocalSipPort = s.LocalSipPort;
    l.AudioPort = s.AudioPort;
    l.VideoPort = s.VideoPort;
    l.StunServer = s.StunServer;
    l.StunPort = s.StunPort;
    l.StunOption = s.StunOption;
    l.StunMapped = s.StunMapped;
    l.UserName = s.UserName;
    l.Password = s.Password;
    l.SipDomain = s.SipDomain;
    return l;
}

// The default wiring uses a real UDP probe and the interface scan. The second constructor lets
// both be replaced.
LocalSetup::LocalSetup() : LocalSetup(ProbeOverUdp, CurrentLocalAddress) {}

LocalSetup::LocalSetup(NatProbe probe, std::function<uint32_t()> localAddress)
    : probe_(std::move(probe)), localAddress_(std::move(localAddress)) {}

void LocalSetup::SetSettings(const LocalSetupSettings& settings) {
    std::lock_guard<std::mutex> hold(lock_);
    settings_ = settings;
}

LocalSetupSettings LocalSetup::Settings() const {
    std::lock_guard<std::mutex> hold(lock_);
    return settings_;
}

// `mapped` is cleared first, so every false return leaves it zeroed. The server is read under the
// lock, but the probe runs without it.
bool LocalSetup::InitialStun(StunAddress& mapped, uint16_t localPort) {
    mapped = StunAddress{};
    if (localPort == 0) {
        return false;
    }
    StunAddress server;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // StunServer must be a dotted IPv4 address. A host name parses to 0 and fails the check
        // below.
        server.ip = ParseIpv4(settings_.StunServer).value_or(0);
        server.port = settings_.StunPort;
    }
    if (server.ip == 0 || server.port == 0) {
        LogError("Initial Stun", "Can't reach stun server");
        return false;
    }
    const StunNatResult result = probe_(server, localPort);
    // These three results mean no usable answer came back. Any other type counts as success, and
    // its mapped address is kept.
    if (result.type == kStunTypeUnknown || result.type == kStunTypeFailure ||
        result.type == kStunTypeBlocked) {
        LogError("Initial Stun", "Can't reach stun server");
        return false;
    }
    mapped = result.mapped;
    return true;
}

// Binds on whatever localAddress_ returns at call time. A 0 from it means binding on any address.
uint16_t LocalSetup::DrawPort() const {
    return DrawFreePort(localAddress_());
}

bool LocalSetup::InitialSipStun() {
    const uint16_t port = DrawPort();
    if (port == 0) {
        LogError("InitialSipStun", "Initial stun failed.");
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The new port is stored before the STUN step. If that step fails, LocalSipPort keeps the
        // new port while the mapping fields keep their earlier values.
        settings_.LocalSipPort = port;
    }
    StunAddress mapped;
    if (!InitialStun(mapped, port)) {
        LogError("InitialSipStun", "Initial stun failed.");
        return false;
    }
    std::lock_guard<std::mutex> hold(lock_);
    // The flag and both mapped values are set under one lock hold, so readers see them change
    // together.
    settings_.StunMapped = true;
    mappedSipPort_ = mapped.port;
    mappedIp_ = mapped.ip;
    return true;
}

// Unlike InitialSipStun, a failed draw does not return early. Both the draw failure and a STUN
// failure fall through to the restore step below.
bool LocalSetup::InitialAudioPortStun() {
    const uint16_t port = DrawPort();
    uint16_t previous = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        previous = settings_.AudioPort;
        if (port != 0) {
            settings_.AudioPort = port;
        }
    }
    StunAddress mapped;
    if (port != 0 && InitialStun(mapped, port)) {
        std::lock_guard<std::mutex> hold(lock_);
        mappedAudioPort_ = mapped.port;
        return true;
    }
    std::lock_guard<std::mutex> hold(lock_);
    // For example, if AudioPort was 5000 and the STUN step fails, it goes back to 5000 and
    // mappedAudioPort_ is left as it was.
    if (previous != 0) {
        settings_.AudioPort = previous;
    } else {
        mappedAudioPort_ = 0;  // the new port stays; no mapping belongs to it
    }
    return false;
}

// The STUN-mapped address is preferred unless localOnly is set. localAddress_ is called outside
// the lock.
uint32_t LocalSetup::GetLocalIp(bool localOnly) const {
    if (!localOnly) {
        std::lock_guard<std::mutex> hold(lock_);
        if (mappedIp_ != 0) {
            return mappedIp_;
        }
    }
    return localAddress_();
}

std::string LocalSetup::GetLocalIpText(bool localOnly) const {
    return Ipv4ToText(GetLocalIp(localOnly));
}

uint16_t LocalSetup::GetSipPort(bool localOnly) const {
    std::lock_guard<std::mutex> hold(lock_);
    // With localOnly set, or before any mapping (mappedSipPort_ 0), the locally bound port is
    // returned.
    return !localOnly && mappedSipPort_ != 0 ? mappedSipPort_ : settings_.LocalSipPort;
}

uint16_t LocalSetup::GetAudioPort(bool localOnly) const {
    std::lock_guard<std::mutex> hold(lock_);
    return !localOnly && mappedAudioPort_ != 0 ? mappedAudioPort_ : settings_.AudioPort;
}

// The flag is ignored because no mapping is ever kept for video.
uint16_t LocalSetup::GetVideoPort(bool) const {
    std::lock_guard<std::mutex> hold(lock_);
    return settings_.VideoPort;  // no STUN test is made for video
}

// The address is always the local one, never the mapped one, converted to network order. It is
// read before the lock is taken.
void LocalSetup::GetVideoAddress(uint32_t& addressNetworkOrder, uint16_t& port) const {
    addressNetworkOrder = htonl(localAddress_());
    std::lock_guard<std::mutex> hold(lock_);
    port = settings_.VideoPort;
}

std::string LocalSetup::GetSipUserName() const {
    std::lock_guard<std::mutex> hold(lock_);
    return settings_.UserName;
}

std::string LocalSetup::GetSipPassword() const {
    std::lock_guard<std::mutex> hold(lock_);
    return settings_.Password;
}

std::string LocalSetup::GetSipDomain() const {
    std::lock_guard<std::mutex> hold(lock_);
    return settings_.SipDomain;
}

uint32_t LocalSetup::MappedIp() const {
    std::lock_guard<std::mutex> hold(lock_);
    return mappedIp_;
}

uint16_t LocalSetup::MappedSipPort() const {
    std::lock_guard<std::mutex> hold(lock_);
    return mappedSipPort_;
}

uint16_t LocalSetup::MappedAudioPort() const {
    std::lock_guard<std::mutex> hold(lock_);
    return mappedAudioPort_;
}

// Only the mapping is cleared. The drawn ports stay in the settings.
void LocalSetup::ClearMapping() {
    std::lock_guard<std::mutex> hold(lock_);
    mappedIp_ = 0;
    mappedSipPort_ = 0;
    mappedAudioPort_ = 0;
    settings_.StunMapped = false;
}

// A function-local static, built on first use with thread-safe initialisation and shared by every
// caller.
LocalSetup& GetLocalSetup() {
    static LocalSetup instance;
    return instance;
}

// Each free function below forwards to the shared instance.
bool InitialStun(StunAddress& mapped, uint16_t localPort) {
    return GetLocalSetup().InitialStun(mapped, localPort);
}
bool InitialSipStun() {
    return GetLocalSetup().InitialSipStun();
}
uint32_t GetLocalIp(bool localOnly) {
    return GetLocalSetup().GetLocalIp(localOnly);
}
std::string GetLocalIpText(bool localOnly) {
    return GetLocalSetup().GetLocalIpText(localOnly);
}
uint16_t GetSipPort(bool localOnly) {
    return GetLocalSetup().GetSipPort(localOnly);
}
uint16_t GetAudioPort(bool localOnly) {
    return GetLocalSetup().GetAudioPort(localOnly);
}
uint16_t GetVideoPort(bool localOnly) {
    return GetLocalSetup().GetVideoPort(localOnly);
}
void GetVideoAddress(uint32_t& addressNetworkOrder, uint16_t& port) {
    GetLocalSetup().GetVideoAddress(addressNetworkOrder, port);
}
std::string GetSipUserName() {
    return GetLocalSetup().GetSipUserName();
}
std::string GetSipPassword() {
    return GetLocalSetup().GetSipPassword();
}
std::string GetSipDomain() {
    return GetLocalSetup().GetSipDomain();
}
