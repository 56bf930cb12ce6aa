// The registration service's engines in the program: the SIP stack and the process's list of
// local addresses.
#pragma once

#include "core/registration/RegistrationEngines.h"

// Forward declarations are enough here because the class holds only references; the .cpp includes
// the full headers.
class SIP_Control;
class LocalAddressList;

// Implements every RegistrationEngines call by forwarding to one SIP_Control or one
// LocalAddressList, with no state of its own.
class SipRegistrationEngines : public RegistrationEngines {
public:
    // Both referenced objects must outlive this one, since only references are kept.
    SipRegistrationEngines(SIP_Control& sip, LocalAddressList& addresses)
        : sip_(sip), addresses_(addresses) {}

    void SetAccount(const std::string& user, const std::string& password, const std::string& domain) override;
    void SetServerAddress(const std::string& ip, std::uint16_t port) override;
    void SetListenAddress(std::uint16_t port, const std::string& ip) override;
    void SetListenPort(std::uint16_t port) override;
    void StopModule() override;
    void StartModule() override;
    void ResetRegisterState() override;
    void Register() override;
    bool Deregister() override;
    void SetAuthorize(bool authorize) override;
    int GetExpires() override;
    void SetExpires(int seconds) override;
    int GetMinExpires() override;
    int GetRegisterState() override;
    void SetRegistered(bool registered) override;
    bool HasActiveLine() override;
    void SendKeepAlive() override;
    std::string CurrentLocalIp() override;
    std::string NextLocalIp(bool& wrapped) override;

private:
    // The helper behind the reset, register and deregister commands sent through ExecuteCommand.
    int Command(int type);

    SIP_Control& sip_;
    LocalAddressList& addresses_;
};
