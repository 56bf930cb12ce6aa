// Local ports, the STUN results and the accessors through which the SIP stack and the media code
// read the local and public address, the ports and the account credentials.
//
// One process-wide instance (GetLocalSetup); its state sits under its own lock and every
// accessor returns a copy. The STUN exchanges run outside that lock, so readers never wait for
// the network. InitialSipStun/InitialAudioPortStun take about a second when the server is
// silent: call them from a worker thread, never from the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "stun/StunMessage.h"
#include "stun/StunNatType.h"

class PreferenceSetting;

// The settings fields this unit reads and writes (names as in the settings file).
struct LocalSetupSettings {
    uint16_t LocalSipPort = 0;
    uint16_t AudioPort = 0;
    uint16_t VideoPort = 0;
    std::string StunServer;  // dotted IPv4 address
    uint16_t StunPort = 3478;
    bool StunOption = false;  // advertise the STUN-mapped address and audio port in SDP
    bool StunMapped = false;
    std::string UserName;
    std::string Password;
    std::string SipDomain;
};

// Those fields of the program's settings.
LocalSetupSettings LocalSetupSettingsOf(const PreferenceSetting& settings);

class LocalSetup {
public:
    // Runs one NAT classification from localPort against the server.
    using NatProbe = std::function<StunNatResult(const StunAddress& server, uint16_t localPort)>;

    LocalSetup();
    LocalSetup(NatProbe probe, std::function<uint32_t()> localAddress);

    void SetSettings(const LocalSetupSettings& settings);
    LocalSetupSettings Settings() const;  // with the ports this unit drew

    // The mapped address from localPort; false (and mapped cleared) for types 0, 1 and 3.
    bool InitialStun(StunAddress& mapped, uint16_t localPort);
    // Draws LocalSipPort and runs STUN from it; success keeps the public address and SIP port.
    bool InitialSipStun();
    // Draws AudioPort and runs STUN from it; success keeps the mapped audio port. On failure the
    // previous AudioPort is restored, so the advertised and the bound port stay the same.
    bool InitialAudioPortStun();

    uint32_t GetLocalIp(bool localOnly) const;  // host order; 0 when there is none
    std::string GetLocalIpText(bool localOnly) const;
    uint16_t GetSipPort(bool localOnly) const;
    uint16_t GetAudioPort(bool localOnly) const;
    uint16_t GetVideoPort(bool localOnly) const;
    void GetVideoAddress(uint32_t& addressNetworkOrder, uint16_t& port) const;
    std::string GetSipUserName() const;
    std::string GetSipPassword() const;
    std::string GetSipDomain() const;

    uint32_t MappedIp() const;         // g_stunMappedIp
    uint16_t MappedSipPort() const;    // g_stunMappedSipPort
    uint16_t MappedAudioPort() const;  // g_stunMappedAudioPort
    void ClearMapping();

private:
    // Draws a free port on the local address; 0 when none could be bound.
    uint16_t DrawPort() const;

    NatProbe probe_;
    std::function<uint32_t()> localAddress_;
    mutable std::mutex lock_;
    LocalSetupSettings settings_;
    uint32_t mappedIp_ = 0;
    uint16_t mappedSipPort_ = 0;
    uint16_t mappedAudioPort_ = 0;
};

LocalSetup& GetLocalSetup();

// The process-wide operations, on GetLocalSetup().
bool InitialStun(StunAddress& mapped, uint16_t localPort);
bool InitialSipStun();
uint32_t GetLocalIp(bool localOnly);
std::string GetLocalIpText(bool localOnly);
uint16_t GetSipPort(bool localOnly);
uint16_t GetAudioPort(bool localOnly);
uint16_t GetVideoPort(bool localOnly);
void GetVideoAddress(uint32_t& addressNetworkOrder, uint16_t& port);
std::string GetSipUserName();
std::string GetSipPassword();
std::string GetSipDomain();
