// What the registration service does to the engines: the SIP stack's registration commands and
// module, and the machine's list of local addresses. One implementation drives SIP_Control; tests
// record the calls.
#pragma once

#include <cstdint>
#include <string>

class RegistrationEngines {
public:
    virtual ~RegistrationEngines() = default;

    // The SIP stack (UI thread).
    virtual void SetAccount(const std::string& user, const std::string& password,
                            const std::string& domain) = 0;
    virtual void SetServerAddress(const std::string& ip, std::uint16_t port) = 0;
    virtual void SetListenAddress(std::uint16_t port, const std::string& ip) = 0;
    virtual void SetListenPort(std::uint16_t port) = 0;
    virtual void StopModule() = 0;
    virtual void StartModule() = 0;
    virtual void ResetRegisterState() = 0;  // e_cmd_reset_register_state
    virtual void Register() = 0;            // e_cmd_register
    // e_cmd_deregister; true when the REGISTER went out. Its answer may already be back when this
    // returns (the stack receives on its own thread): what follows is told by its event alone.
    virtual bool Deregister() = 0;
    virtual void SetAuthorize(bool authorize) = 0;
    virtual int GetExpires() = 0;
    virtual void SetExpires(int seconds) = 0;
    virtual int GetMinExpires() = 0;
    virtual int GetRegisterState() = 0;
    // The stack's registration state set by hand (SetRegistered).
    virtual void SetRegistered(bool registered) = 0;
    virtual bool HasActiveLine() = 0;
    virtual void SendKeepAlive() = 0;

    // The local addresses (any thread).
    virtual std::string CurrentLocalIp() = 0;
    // Moves to the next address; `wrapped` is set when the list started again at its first.
    virtual std::string NextLocalIp(bool& wrapped) = 0;
};
