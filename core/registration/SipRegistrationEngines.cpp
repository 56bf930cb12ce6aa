// The registration service's engines over SIP_Control and the local address list.
#include "core/registration/SipRegistrationEngines.h"

#include <string_view>

#include "app/LocalAddressList.h"
#include "sip/stack/SIP_Control.h"
#include "sip/stack/SipAddress.h"
#include "sip/stack/SipCommand.h"

namespace {

// Converts dotted text to the stack's numeric IPv4 form; text that ParseIpv4 rejects becomes 0, so
// SetServerAddress and SetListenAddress hand the stack 0 rather than failing.
std::uint32_t Ipv4Of(const std::string& dotted) {
    return ParseIpv4(std::string_view(dotted)).value_or(0);
}

}  // namespace

// Sends a bare command: only the type field of the SipCommand is set here, and ExecuteCommand's
// result is passed back unchanged for the caller to read.
int SipRegistrationEngines::Command(int type) {
    SipCommand command;
    command.type = type;
    return sip_.ExecuteCommand(&command);
}

void SipRegistrationEngines::SetAccount(const std::string& user, const std::string& password,
                                        const std::string& domain) {
    sip_.SetAccount(user, password, domain);
}

void SipRegistrationEngines::SetServerAddress(const std::string& ip, std::uint16_t port) {
    sip_.SetServerAddress(Ipv4Of(ip), port);
}

void SipRegistrationEngines::SetListenAddress(std::uint16_t port, const std::string& ip) {
    sip_.SetListenAddress(port, Ipv4Of(ip));
}

void SipRegistrationEngines::SetListenPort(std::uint16_t port) {
    sip_.SetListenPort(port);
}

void SipRegistrationEngines::StopModule() {
    sip_.StopModule();
}

void SipRegistrationEngines::StartModule() {
    sip_.StartModule();
}

// Goes through ExecuteCommand like Register and Deregister; the returned value is dropped.
void SipRegistrationEngines::ResetRegisterState() {
    Command(SipCommand::e_cmd_reset_register_state);
}

// The command's return value is dropped, so this call says nothing about whether the registration
// succeeds.
void SipRegistrationEngines::Register() {
    Command(SipCommand::e_cmd_register);
}

// A positive count of bytes, say 412, gives true; 0 or a negative result gives false.
bool SipRegistrationEngines::Deregister() {
    return Command(SipCommand::e_cmd_deregister) > 0;  // the bytes sent
}

void SipRegistrationEngines::SetAuthorize(bool authorize) {
    sip_.SetAuthorize(authorize);
}

int SipRegistrationEngines::GetExpires() {
    return sip_.GetExpires();
}

void SipRegistrationEngines::SetExpires(int seconds) {
    sip_.SetExpires(seconds);
}

int SipRegistrationEngines::GetMinExpires() {
    return sip_.GetMinExpires();
}

int SipRegistrationEngines::GetRegisterState() {
    return sip_.GetRegisterState();
}

void SipRegistrationEngines::SetRegistered(bool registered) {
    sip_.SetRegistered(registered);
}

bool SipRegistrationEngines::HasActiveLine() {
    return sip_.HasActiveLine();
}

void SipRegistrationEngines::SendKeepAlive() {
    sip_.SendKeepAlive();
}

std::string SipRegistrationEngines::CurrentLocalIp() {
    return addresses_.GetCurrentLocalIp();
}

// wrapped is an out-parameter that LocalAddressList fills; this method only forwards it.
std::string SipRegistrationEngines::NextLocalIp(bool& wrapped) {
    return addresses_.NextLocalIp(wrapped);
}
