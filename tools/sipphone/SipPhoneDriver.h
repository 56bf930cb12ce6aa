// The command-line softphone: plays the user interface's part over SIP_Control (registration
// cycle with credentials after a 401, refresh, hold, DTMF parameters, hang-up) and prints every
// event. Commands come one per line (stdin or --script, ";" separated).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

#include "sdp/CBasicSdpMedia.h"
#include "sip/stack/SIP_Control.h"

struct SipPhoneOptions {
    std::string server = "127.0.0.1:5060";
    std::string listen = "127.0.0.1:0";
    std::string user;
    std::string password;
    std::string domain;
    int t1 = 500;
    int expires = 360;
    int rtpPort = 16384;
    bool autoAnswer = false;
    bool registered = false;  // skip registration: talk to a server that does not want it
};

class SipPhoneDriver {
public:
    SipPhoneDriver(const SipPhoneOptions& options, std::ostream& out);
    ~SipPhoneDriver();

    bool Start(std::string& error);
    // Runs one command; false ends the session (quit, or a failed wait/expect).
    bool Execute(const std::string& line);
    int ExitCode() const { return exitCode_; }

private:
    void OnEvent(const SNotifyMsg& msg);
    void HandleEvent(const SNotifyMsg& msg);
    // Waits for an event of that name (handling others meanwhile); false on time-out.
    bool WaitFor(const std::string& name, int timeoutMs, int code = -1);
    void Drain(int waitMs);

    SipPhoneOptions options_;
    std::ostream& out_;
    CBasicSdpMedia media_;
    SIP_Control sip_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<SNotifyMsg> events_;    // not yet handled
    std::vector<SNotifyMsg> history_;  // handled, in order; waits claim them front to back
    size_t claimed_ = 0;
    int auth401Count_ = 0;
    std::chrono::steady_clock::time_point refreshAt_ = std::chrono::steady_clock::time_point::max();
    int exitCode_ = 0;
};
