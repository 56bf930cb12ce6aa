// Real peers for the dial panel's end-to-end tests, each started on free loopback ports and
// stopped with the test: kamailio (registrar and proxy with digest), baresip (a second phone that
// plays a tone file and dumps what it hears), sipp (scripted callee).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/PeerProcess.h"

namespace dialpeers {

std::string Fill(std::string text, const std::vector<std::pair<std::string, std::string>>& values);
bool WaitForText(const std::string& file, const std::string& text, std::chrono::milliseconds timeout);

class Kamailio {
public:
    bool Start();
    int port() const { return port_; }
    std::string Log() const { return proc_.Log(); }

private:
    testsupport::TempDir dir_;
    testsupport::PeerProcess proc_;
    int port_ = 0;
};

class Baresip {
public:
    // toneHz: the tone it sends; its received audio is dumped under DumpFolder().
    bool Start(const std::string& user, const std::string& password, int registrarPort, bool autoAnswer,
               double toneHz, const std::vector<std::string>& extraArgs = {});
    bool WaitRegistered() { return WaitForText(proc_.logFile(), "200 OK", std::chrono::seconds(10)); }
    std::string Log() const { return proc_.Log(); }
    std::string DumpFolder() const { return dir_.File("dump"); }
    // The decoded audio baresip received in its last call (8 kHz mono), from the dumped WAVE.
    std::vector<int16_t> ReceivedPcm() const;
    testsupport::PeerProcess& proc() { return proc_; }

private:
    testsupport::TempDir dir_;
    testsupport::PeerProcess proc_;
};

class Sipp {
public:
    // A callee running one scenario of tests/peers/sipp.
    bool StartUas(const std::string& scenario);
    int port() const { return port_; }
    int Wait(std::chrono::milliseconds timeout) { return proc_.Wait(timeout); }
    std::string Log() const;

private:
    testsupport::TempDir dir_;
    testsupport::PeerProcess proc_;
    int port_ = 0;
};

}  // namespace dialpeers
