// The command-line softphone's commands and its event handling.
#include "tools/sipphone/SipPhoneDriver.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

bool SplitHostPort(const std::string& text, std::uint32_t& ip, std::uint16_t& port) {
    const auto colon = text.rfind(':');
    const auto parsed = ParseIpv4(text.substr(0, colon));
    if (!parsed) {
        return false;
    }
    ip = *parsed;
    port = 5060;
    if (colon != std::string::npos) {
        const int p = std::atoi(text.c_str() + colon + 1);
        if (p < 0 || p > 65535) {
            return false;
        }
        port = static_cast<std::uint16_t>(p);
    }
    return true;
}

// Drops the last ":port" part; text without a colon is returned whole.
std::string LocalAddressOf(const std::string& listen) {
    return listen.substr(0, listen.rfind(':'));
}

}  // namespace

// media_ gets the listen host and rtpPort directly. The listen text is only validated later, in
// Start.
SipPhoneDriver::SipPhoneDriver(const SipPhoneOptions& options, std::ostream& out)
    : options_(options), out_(out), media_(LocalAddressOf(options.listen), options.rtpPort) {}

// The sink is cleared before StopModule, so no event reaches OnEvent while the module stops.
SipPhoneDriver::~SipPhoneDriver() {
    sip_.SetNotifySink(nullptr);
    sip_.StopModule();
}

// Both addresses are parsed before any setter runs, so a bad address leaves the module
// unconfigured. Sink, media, account, addresses, T1 and expiry are all set before StartModule, and
// READY shows the address actually bound.
bool SipPhoneDriver::Start(std::string& error) {
    std::uint32_t ip = 0, listenIp = 0;
    std::uint16_t port = 0, listenPort = 0;
    if (!SplitHostPort(options_.server, ip, port) || !SplitHostPort(options_.listen, listenIp, listenPort)) {
        error = "addresses must be numeric IPv4 a.b.c.d:port";
        return false;
    }
    // The sink only queues the event through OnEvent. Handling happens later, in Drain or WaitFor.
    sip_.SetNotifySink([this](const SNotifyMsg& m) {
        OnEvent(m);
        return 0;
    });
    sip_.SetMedia(&media_);
    sip_.SetAccount(options_.user, options_.password, options_.domain);
    sip_.SetServerAddress(ip, port);
    sip_.SetListenAddress(listenPort, listenIp);
    sip_.SetT1(options_.t1);
    sip_.SetExpires(options_.expires);
    if (options_.registered) {
        sip_.SetRegistered(true);
    }
    if (!sip_.StartModule()) {
        error = "cannot bind " + options_.listen;
        return false;
    }
    const SipAddress bound = sip_.BoundAddress();
    out_ << "READY " << bound.ToString() << std::endl;
    return true;
}

void SipPhoneDriver::OnEvent(const SNotifyMsg& msg) {
    // The producer side of the queue: it pushes under lock_ and wakes any waiter.
    std::lock_guard<std::mutex> g(lock_);
    events_.push_back(msg);
    wake_.notify_all();
}

// Runs without lock_ held. Every handled event is printed and appended to history_, where WaitFor
// can find it later.
void SipPhoneDriver::HandleEvent(const SNotifyMsg& m) {
    history_.push_back(m);
    out_ << "EVENT " << SNotifyTypeName(m.type) << " code=" << m.code << " line=" << m.lineId
         << " text=" << m.text << std::endl;
    switch (m.type) {
        case SNotifyMsg::e_reg_ok: {
            auth401Count_ = 0;
            // A refresh is scheduled 5 s before expiry, with the expiry clamped to 10..7200 s. For
            // example, expires 3600 refreshes after 3595 s, and expires 5 is clamped to 10 and
            // refreshes after 5 s.
            const int expiry = std::clamp(sip_.GetExpires(), 10, 7200);
            refreshAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(expiry * 1000 - 5000);
            break;
        }
        case SNotifyMsg::e_reg_fail:
            // Any failure cancels a scheduled refresh.
            refreshAt_ = std::chrono::steady_clock::time_point::max();
            // A 401 or 407 retries with authorization, at most four times in a row; the counter
            // resets on success or on any other failure code. A 423 retries with the stack's
            // minimum expiry.
            if ((m.code == 401 || m.code == 407) && auth401Count_ < 4) {
                ++auth401Count_;
                sip_.SetAuthorize(true);
                sip_.Register();
                sip_.SetAuthorize(false);
            } else if (m.code == 423) {
                sip_.SetExpires(sip_.GetMinExpires());
                sip_.Register();
            } else {
                auth401Count_ = 0;
            }
            break;
        case SNotifyMsg::e_unreg_fail:
            if (m.code == 401 || m.code == 407) {
                sip_.SetAuthorize(true);
                sip_.Deregister();
                sip_.SetAuthorize(false);
            }
            break;
        case SNotifyMsg::e_call_incoming:
            if (options_.autoAnswer) {
                sip_.AcceptCall(m.lineId);
            }
            break;
        case SNotifyMsg::e_call_connected:
        case SNotifyMsg::e_call_modify:
        case SNotifyMsg::e_call_early_media:
            if (!media_.RemoteAudioTarget().empty()) {
                out_ << "MEDIA remote " << media_.RemoteAudioTarget() << std::endl;
            }
            break;
        default:
            break;
    }
}

void SipPhoneDriver::Drain(int waitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (true) {
        SNotifyMsg m;
        {
            std::unique_lock<std::mutex> g(lock_);
            // wait_until returns false when the deadline passes with the queue still empty. The
            // event is popped under the lock and handled after the lock is released.
            if (!wake_.wait_until(g, until, [&] { return !events_.empty(); })) {
                break;
            }
            m = events_.front();
            events_.pop_front();
        }
        HandleEvent(m);
    }
    // The refresh check runs once, after draining. refreshAt_ is cleared first, so a register that
    // fails is not repeated on every Drain.
    if (std::chrono::steady_clock::now() >= refreshAt_) {
        refreshAt_ = std::chrono::steady_clock::time_point::max();
        sip_.ResetRegisterState();
        sip_.Register();
    }
}

// First searches history_ from claimed_ onward, so an event handled during an earlier Drain still
// satisfies a later wait. A match moves claimed_ past it, so each event satisfies at most one
// wait. A negative code matches any code.
bool SipPhoneDriver::WaitFor(const std::string& name, int timeoutMs, int code) {
    auto matches = [&](const SNotifyMsg& m) {
        return name == SNotifyTypeName(m.type) && (code < 0 || code == m.code);
    };
    for (size_t i = claimed_; i < history_.size(); ++i) {
        if (matches(history_[i])) {
            claimed_ = i + 1;
            return true;
        }
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        SNotifyMsg m;
        {
            std::unique_lock<std::mutex> g(lock_);
            if (!wake_.wait_until(g, until, [&] { return !events_.empty(); })) {
                break;
            }
            m = events_.front();
            events_.pop_front();
        }
        HandleEvent(m);
        if (matches(m)) {
            // Everything now in history_ counts as claimed, including events handled during this
            // wait that did not match.
            claimed_ = history_.size();
            return true;
        }
    }
    out_ << "TIMEOUT waiting for " << name << std::endl;
    return false;
}

bool SipPhoneDriver::Execute(const std::string& line) {
    // Returns false to end the script. Blank lines and lines starting with # are skipped and keep
    // it running.
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd.empty() || cmd[0] == '#') {
        return true;
    }
    SipCommand c;
    int result = 0;
    if (cmd == "register") {
        // register clears the stack's register state before sending the command.
        sip_.ResetRegisterState();
        c.type = SipCommand::e_cmd_register;
        result = sip_.ExecuteCommand(&c);
    } else if (cmd == "deregister") {
        c.type = SipCommand::e_cmd_deregister;
        result = sip_.ExecuteCommand(&c);
    } else if (cmd == "call") {
        std::string number;
        in >> number;
        sip_.SetPeerNumber(number);
        c.type = SipCommand::e_cmd_start_call;
        result = sip_.ExecuteCommand(&c);
    } else if (cmd == "answer") {
        c.type = SipCommand::e_cmd_accept_call;
        // Defaults are set before the optional read, so they are kept when the argument is absent;
        // for example, "answer" alone uses param1 1.
        c.param1 = 1;
        in >> c.param1;
        result = sip_.ExecuteCommand(&c);
    } else if (cmd == "hangup" || cmd == "reject") {
        c.type = SipCommand::e_cmd_hang_up;
        // reject defaults param1 to 486 and hangup to 0. param2 defaults to 1 for both.
        c.param1 = cmd == "reject" ? 486 : 0;
        c.param2 = 1;
        in >> c.param1 >> c.param2;
        result = sip_.ExecuteCommand(&c);
    } else if (cmd == "hold" || cmd == "resume") {
        c.type = SipCommand::e_cmd_hold;
        c.param1 = cmd == "hold" ? 1 : 0;
        c.param2 = 1;
        result = sip_.ExecuteCommand(&c);
    } else if (cmd == "forward") {
        c.type = SipCommand::e_cmd_call_forward;
        c.param4 = 1;
        in >> c.text;
        result = sip_.ExecuteCommand(&c);
    } else if (cmd == "dtmf") {
        // The digit travels in the media (telephone-event); the stack keeps the parameters.
        std::string digit;
        in >> digit;
        c.type = SipCommand::e_cmd_set_call_params;
        // "*" maps to 10, "#" to 11, and anything else goes through atoi; for example, "5" gives 5
        // and a non-digit gives 0. param2 and param3 are always sent as the fixed values below.
        c.param1 = digit == "*" ? 10 : digit == "#" ? 11 : std::atoi(digit.c_str());
        c.param2 = 10;
        c.param3 = 160;
        result = sip_.ExecuteCommand(&c);
    } else if (cmd == "info") {
        result = sip_.SendInfo(1);
    } else if (cmd == "keepalive") {
        result = sip_.SendKeepAlive();
    } else if (cmd == "sleep") {
        int ms = 0;
        in >> ms;
        Drain(ms);
        return true;
    } else if (cmd == "wait") {
        std::string name;
        int ms = 10000, code = -1;
        in >> name >> ms >> code;
        if (!WaitFor(name, ms, code)) {
            // A failed wait sets exit code 2 and returns false, which ends the script.
            exitCode_ = 2;
            return false;
        }
        return true;
    } else if (cmd == "state") {
        out_ << "STATE line=" << sip_.CurrentLineId() << " state=" << sip_.GetLineState(1)
             << " registered=" << (sip_.IsRegistered() ? 1 : 0) << std::endl;
        return true;
    } else if (cmd == "quit") {
        // quit handles the events already queued without waiting, then ends the script.
        Drain(0);
        return false;
    } else {
        out_ << "ERROR unknown command " << cmd << std::endl;
        return true;
    }
    // Each stack command prints its result, then handles the events queued so far without waiting.
    out_ << "RESULT " << cmd << " " << result << std::endl;
    Drain(0);
    return true;
}
