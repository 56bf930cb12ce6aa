// A SIP stack and a window for the registration service: each records what it was asked, as
// one short line per call.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/registration/RegistrationEngines.h"
#include "core/registration/RegistrationView.h"
#include "sip/stack/SipClock.h"

namespace regtest {

class FakeEngines : public RegistrationEngines {
public:
    void SetAccount(const std::string& user, const std::string&, const std::string&) override {
        log.push_back("account " + user);
    }
    void SetServerAddress(const std::string& ip, std::uint16_t port) override {
        server = ip + ":" + std::to_string(port);
        log.push_back("server " + server);
    }
    void SetListenAddress(std::uint16_t port, const std::string& ip) override {
        log.push_back("listen " + ip + ":" + std::to_string(port));
    }
    void SetListenPort(std::uint16_t port) override { log.push_back("listen port " + std::to_string(port)); }
    void StopModule() override {
        running = false;
        log.push_back("stop");
    }
    void StartModule() override {
        running = true;
        log.push_back("start");
    }
    void ResetRegisterState() override {
        if (likeTheStack && state == 2) {
            state = 0;
        }
        log.push_back("reset");
    }
    void Register() override {
        if (likeTheStack && (state == 0 || state == 1)) {
            state = 2;
        }
        log.push_back(authorize ? "register auth" : "register");
    }
    bool Deregister() override {
        if (likeTheStack && state == 1) {
            state = 3;
        }
        log.push_back(authorize ? "deregister auth" : "deregister");
        const bool sent = state == 3;
        if (sent && answeredAtOnce >= 0) {
            state = std::exchange(answeredAtOnce, -1);
        }
        return sent;
    }
    void SetAuthorize(bool on) override { authorize = on; }
    int GetExpires() override { return expires; }
    void SetExpires(int seconds) override {
        expires = seconds;
        log.push_back("expires " + std::to_string(seconds));
    }
    int GetMinExpires() override { return minExpires; }
    int GetRegisterState() override { return state; }
    void SetRegistered(bool registered) override {
        state = registered ? 1 : 0;
        log.push_back(registered ? "set registered" : "set unregistered");
    }
    bool HasActiveLine() override { return callUp; }
    void SendKeepAlive() override { log.push_back("keep-alive"); }
    std::string CurrentLocalIp() override { return addresses[index]; }
    std::string NextLocalIp(bool& wrapped) override {
        if (++index >= addresses.size()) {
            index = 0;
            wrapped = true;
        }
        return addresses[index];
    }

    // The lines logged since the last call, then forgotten.
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }

    std::vector<std::string> log;
    bool authorize = false;
    int expires = 360;
    int minExpires = 360;
    int state = 0;
    // REGISTER, its reset and the deregistration change the state as the stack's do (otherwise
    // the test sets it).
    bool likeTheStack = false;
    // The state the registrar's answer to the next deregistration leaves before the call returns
    // (the stack receives on its own thread), once; -1: the answer comes later.
    int answeredAtOnce = -1;
    bool running = true;  // the SIP module
    bool callUp = false;
    std::string server;
    std::vector<std::string> addresses{"192.168.1.10", "10.0.0.10"};
    std::size_t index = 0;
};

class FakeView : public RegistrationView {
public:
    void ArmTimer(RegistrationTimer timer, int delayMs) override { armed[timer] = clock->NowMs() + delayMs; }
    void DisarmTimer(RegistrationTimer timer) override { armed.erase(timer); }
    void OnLoginSucceeded(bool first) override { log.push_back(first ? "registered first" : "registered"); }
    void OnRegisterFailed(int code, bool waiting) override {
        log.push_back("failed " + std::to_string(code) + (waiting ? " (login)" : ""));
    }
    void OnRegisterNoResponse(bool otherServer) override {
        log.push_back(otherServer ? "retry other server" : "retry");
    }

    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }

    const ISipClock* clock = nullptr;
    // When each armed alarm rings, on the clock.
    std::map<RegistrationTimer, std::int64_t> armed;
    std::vector<std::string> log;
};

}  // namespace regtest
