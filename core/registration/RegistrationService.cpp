// The registration service's rules.
#include "core/registration/RegistrationService.h"

#include <algorithm>
#include <utility>

#include "app/Log.h"

// Only references are kept: the engines, the settings and the clock must outlive the service.
RegistrationService::RegistrationService(RegistrationEngines& engines, PreferenceSetting& settings,
                                         const ISipClock& clock)
    : engines_(engines), settings_(settings), clock_(clock) {}

// The expiry is clamped to 10..7200 s and the refresh runs 5 s before it lapses. For example, 3600
// gives 3,595,000 ms, 5 is raised to 10 and gives 5000 ms, and 9000 is cut to 7200 and gives
// 7,195,000 ms.
int RegistrationService::RefreshPeriodMs(int expiresSeconds) {
    return std::clamp(expiresSeconds, 10, 7200) * 1000 - 5000;
}

// The stack's raw state number is mapped through RegistrationStateOf on each call; nothing is
// cached.
RegistrationState RegistrationService::State() {
    return RegistrationStateOf(engines_.GetRegisterState());
}

// This resets current_ to the primary, so a server chosen by SetCurrentSipServer has to be set
// after this call. OnNoResponse later toggles current_ between these two values.
void RegistrationService::SetSipServers(const std::string& primary, const std::string& alternate) {
    primary_ = primary;
    alternate_ = alternate;
    current_ = primary;
}

// A new login clears what an earlier outage left behind. It drops the pending restart and a
// recovery held for a call, and it restarts the server rotation and the round count. Nobody is
// marked as waiting until RegisterAfterLogin or SetLoginWaiting says so.
void RegistrationService::BeginLogin() {
    Disarm(RegistrationTimer::kRestart);
    DropDeferredRecovery();
    serverSwitched_ = false;
    outageRounds_ = 0;
    loginWaiting_ = false;
}

// The listen address is set to the current local address before the stop, so the next start of the
// module binds there.
void RegistrationService::ConfigureAndStop() {
    engines_.SetServerAddress(settings_.SipServerIp, settings_.SipServerPort);
    engines_.SetListenAddress(settings_.LocalSipPort, engines_.CurrentLocalIp());
    engines_.StopModule();
}

void RegistrationService::StartModule() {
    if (exiting_) {
        return;
    }
    engines_.StartModule();
}

// The account is handed over from the settings on every REGISTER, so changed credentials reach the
// stack. The state is reset first. After Shutdown nothing goes out.
void RegistrationService::Register() {
    if (exiting_) {
        return;
    }
    engines_.SetAccount(settings_.UserName, settings_.Password, settings_.SipDomain);
    engines_.ResetRegisterState();
    engines_.Register();
}

// loginWaiting_ is cleared first, so each early return leaves nobody waiting. Only the final path
// sets it again, before the REGISTER, so that a failure inside Register's events finds it set.
bool RegistrationService::RegisterAfterLogin() {
    loginWaiting_ = false;
    if (exiting_) {
        return false;
    }
    const bool registered = State() == RegistrationState::kRegistered;
    if (registered && engines_.HasActiveLine()) {
        return false;
    }
    // When already registered, the binding is withdrawn with credentials instead. The counter is
    // reset so that one 401 to this deregistration is answered, and authorization is switched on
    // only around the send.
    if (registered) {
        deregisterAnswers_ = 0;
        engines_.SetAuthorize(true);
        engines_.ResetRegisterState();
        engines_.Deregister();
        engines_.SetAuthorize(false);
        return false;
    }
    loginWaiting_ = true;
    Register();
    return true;
}

// The stack is stopped now and kRestart fires after kRestartPauseMs. OnTimer then starts the
// module and sends a REGISTER.
void RegistrationService::RestartAndRegister() {
    ConfigureAndStop();
    Arm(RegistrationTimer::kRestart, kRestartPauseMs);
}

// Only the module is stopped here; the caller has already pointed the stack at its new address or
// server.
void RegistrationService::RestartAfter(int pauseMs) {
    engines_.StopModule();
    Arm(RegistrationTimer::kRestart, pauseMs);
}

void RegistrationService::Shutdown(std::function<void()> stopped) {
    if (exiting_) {
        return;
    }
    exiting_ = true;
    onStopped_ = std::move(stopped);
    // A module stopped for its restart sends nothing: the binding, if any, is left to expire.
    const bool moduleStopped = RestartPending();
    Disarm(RegistrationTimer::kRestart);
    Disarm(RegistrationTimer::kRefresh);
    Disarm(RegistrationTimer::kKeepAlive);
    DropDeferredRecovery();
    loginWaiting_ = false;
    bool sent = false;
    if (!moduleStopped) {
        deregisterAnswers_ = 0;
        // The stack sends it only while a binding stands (also one whose refresh is under way).
        // Whether it went out, not the stack's state afterwards: a quick registrar's answer may
        // have moved that on already, and its event is still to come.
        sent = engines_.Deregister();
    }
    // The wait is bounded only by an alarm the view keeps. Without a view, or when nothing went
    // out, the module stops at once and `stopped` runs before Shutdown returns.
    if (sent && view_) {
        Arm(RegistrationTimer::kExit, kExitBoundMs);
        return;
    }
    StopForExit();
}

void RegistrationService::StopForExit() {
    Disarm(RegistrationTimer::kExit);
    engines_.StopModule();
    // The callback is taken out before it runs, so a later StopForExit (the exit alarm after an
    // answer, or the other way round) does not run it twice.
    if (std::function<void()> stopped = std::exchange(onStopped_, nullptr)) {
        stopped();
    }
}

// With kMaxDeregisterAnswers at 1, the first 401 is answered and the second returns false. The
// counter is reset only by RegisterAfterLogin and Shutdown.
bool RegistrationService::AnswerDeregisterChallenge() {
    if (deregisterAnswers_ >= kMaxDeregisterAnswers) {
        return false;
    }
    ++deregisterAnswers_;
    engines_.SetAuthorize(true);
    const bool sent = engines_.Deregister();
    engines_.SetAuthorize(false);
    return sent;
}

bool RegistrationService::OnExitAnswer(const SNotifyMsg& msg) {
    // kExit is disarmed by StopForExit, so any event after the stop ends here. The drain always
    // goes on while exiting.
    if (due_.count(RegistrationTimer::kExit) == 0) {
        return true;  // the module has stopped: nothing waits any more
    }
    switch (msg.type) {
        case SNotifyMsg::e_unreg_ok:
            StopForExit();
            break;
        case SNotifyMsg::e_unreg_fail:
            // An answered 401 keeps the same exit alarm running, so a second silence still ends at
            // kExitBoundMs.
            if (msg.code == 401 && AnswerDeregisterChallenge()) {
                break;  // the answer is on its way
            }
            LogInfo("RegistrationService::OnSipEvent()",
                    "The deregistration was refused (" + std::to_string(msg.code) + "); the exit goes on.");
            StopForExit();
            break;
        default:
            break;  // an answer to a REGISTER from before the exit
    }
    return true;
}

// No account is set here: the refresh uses the credentials the stack already holds.
void RegistrationService::Refresh() {
    engines_.ResetRegisterState();
    engines_.Register();
}

// The due time and the period are both recorded. Arming again replaces the earlier ones, and
// kRefresh later re-arms with the stored period.
void RegistrationService::Arm(RegistrationTimer timer, int delayMs) {
    due_[timer] = clock_.NowMs() + delayMs;
    period_[timer] = delayMs;
    if (view_) {
        view_->ArmTimer(timer, delayMs);
    }
}

void RegistrationService::Disarm(RegistrationTimer timer) {
    due_.erase(timer);
    period_.erase(timer);
    if (view_) {
        view_->DisarmTimer(timer);
    }
}

void RegistrationService::OnTimer(RegistrationTimer timer) {
    const auto due = due_.find(timer);
    if (due == due_.end()) {
        if (view_) {
            view_->DisarmTimer(timer);  // a stale alarm
        }
        return;
    }
    // The view's alarm may ring before the clock's due time. For example, due at 10000 and rung at
    // 9400, it is armed again for 600 ms.
    const std::int64_t now = clock_.NowMs();
    if (now < due->second) {
        // The alarm rang early: the rest of the wait.
        if (view_) {
            view_->ArmTimer(timer, static_cast<int>(due->second - now));
        }
        return;
    }
    switch (timer) {
        case RegistrationTimer::kRefresh:
            // The refresh is re-armed before the REGISTER goes out, so the next period counts from
            // this alarm.
            Arm(timer, period_[timer]);
            Refresh();
            break;
        case RegistrationTimer::kKeepAlive:
            Arm(timer, kKeepAliveMs);
            if (settings_.StunMapped) {
                engines_.SendKeepAlive();
            }
            // A registrar that restarted forgot the binding: refreshed within a minute, and a
            // server that no longer answers is noticed (888) long before the next refresh.
            if (State() == RegistrationState::kRegistered) {
                Refresh();
            }
            break;
        case RegistrationTimer::kRestart:
            // The alarm is disarmed first, so RestartPending is false by the time the new
            // REGISTER's answer arrives and that answer takes the normal path.
            Disarm(timer);
            engines_.StartModule();
            Register();
            break;
        case RegistrationTimer::kCallEnd:
            // The poll is re-armed first. RecoverIfCallEnded disarms it again through
            // DropDeferredRecovery once the call has ended.
            Arm(timer, kCallEndPollMs);  // again while the call goes on
            RecoverIfCallEnded();
            break;
        case RegistrationTimer::kExit:
            LogInfo("RegistrationService::OnTimer()",
                    "The registrar did not answer the deregistration in time; the exit goes on.");
            StopForExit();
            break;
    }
}

// The order matters. The exit takes every event, then a pending restart takes registration
// answers, and only then do the normal rules apply.
bool RegistrationService::OnSipEvent(const SNotifyMsg& msg) {
    if (exiting_) {
        return OnExitAnswer(msg);
    }
    if (RestartPending() && (msg.type == SNotifyMsg::e_reg_ok || msg.type == SNotifyMsg::e_reg_fail)) {
        return OnAnswerBeforeRestart(msg);
    }
    // A timeout (888) is not an answer: it must not drop a recovery already held for a call.
    const bool answered =
        msg.type == SNotifyMsg::e_reg_ok || msg.type == SNotifyMsg::e_unreg_ok ||
        msg.type == SNotifyMsg::e_unreg_fail ||
        (msg.type == SNotifyMsg::e_reg_fail && msg.code != SNotifyMsg::e_code_register_timeout);
    if (answered) {
        DropDeferredRecovery();  // the registrar is not silent
    }
    switch (msg.type) {
        case SNotifyMsg::e_reg_ok:
            OnRegistered();
            return true;
        case SNotifyMsg::e_reg_fail:
            return OnRegisterFail(msg.code);
        case SNotifyMsg::e_unreg_ok:
            // With the binding withdrawn, the refresh alarm is dropped so no REGISTER follows it.
            Disarm(RegistrationTimer::kRefresh);
            return true;
        case SNotifyMsg::e_unreg_fail:
            Disarm(RegistrationTimer::kRefresh);
            if (msg.code == 401) {
                AnswerDeregisterChallenge();
            }
            return true;
        default:
            return true;
    }
}

bool RegistrationService::OnAnswerBeforeRestart(const SNotifyMsg& msg) {
    const std::string answer = msg.type == SNotifyMsg::e_reg_ok ? "2xx" : std::to_string(msg.code);
    LogInfo("RegistrationService::OnSipEvent()",
            "An answer (" + answer +
                ") to a REGISTER from before the SIP module's restart; the restart registers afresh.");
    // A refusal from the old module is ignored, because the restart's own REGISTER decides the
    // outcome.
    if (msg.type != SNotifyMsg::e_reg_ok) {
        return true;
    }
    // The stack took the 2xx for a registration, but nothing goes out of a stopped module: calls
    // wait for the restart's own registration.
    engines_.SetRegistered(false);
    serverSwitched_ = false;
    outageRounds_ = 0;
    // The restart is pending, so its entry exists. A long round pause is cut short: for example,
    // due at 40000 with the clock at 12000 leaves 28000, which is over 1000, so it is re-armed for
    // 1000 ms.
    if (due_[RegistrationTimer::kRestart] - clock_.NowMs() > kRestartPauseMs) {
        Arm(RegistrationTimer::kRestart, kRestartPauseMs);  // no round's pause: the registrar answers
    }
    return true;
}

void RegistrationService::OnRegistered() {
    retries401_ = 0;
    serverSwitched_ = false;
    outageRounds_ = 0;
    loginWaiting_ = false;
    Disarm(RegistrationTimer::kRestart);
    // The first-registration flag is consumed here, so the view hears `true` only once per
    // service.
    const bool first = firstRegistration_;
    firstRegistration_ = false;
    if (view_) {
        view_->OnLoginSucceeded(first);
    }
    // The refresh period follows the expiry the stack holds now, which may have been lowered by a
    // 423.
    Arm(RegistrationTimer::kRefresh, RefreshPeriodMs(engines_.GetExpires()));
    Arm(RegistrationTimer::kKeepAlive, kKeepAliveMs);
}

// Only the default case returns true and stops the drain. Every handled code returns false.
bool RegistrationService::OnRegisterFail(int code) {
    Disarm(RegistrationTimer::kRefresh);
    switch (code) {
        case 423:
            // The REGISTER is sent again at once with the server's minimum, without a reset.
            engines_.SetExpires(engines_.GetMinExpires());
            engines_.Register();
            return false;
        case 401:
            // Retries 0 to 3 are answered with credentials. The fifth 401 reports failure and
            // resets the counter for the next attempt.
            if (retries401_ < kMaxCredentialRetries) {
                engines_.SetAuthorize(true);
                engines_.Register();
                engines_.SetAuthorize(false);
                ++retries401_;
            } else {
                retries401_ = 0;
                Failed(401);
            }
            return false;
        case SNotifyMsg::e_code_register_timeout:
            // An unanswered refresh during a call must not restart the SIP module or hide the
            // window under the call: the recovery waits until the call has ended.
            if (engines_.HasActiveLine()) {
                DeferRecoveryUntilCallEnds();
            } else {
                OnNoResponse();
            }
            return false;
        default:
            Failed(code);
            return true;
    }
}

void RegistrationService::Failed(int code) {
    // Whether a login waited is captured before the flag is cleared, and the view receives it with
    // the code.
    const bool waiting = loginWaiting_;
    loginWaiting_ = false;
    if (view_) {
        view_->OnRegisterFailed(code, waiting);
    }
}

void RegistrationService::DeferRecoveryUntilCallEnds() {
    // The log line is written only when the recovery is first held back; later timeouts during the
    // same call only re-arm the poll.
    if (!deferredNoResponse_) {
        LogInfo("RegistrationService::OnRegisterFail()",
                "The SIP server did not answer during a call; the recovery waits for the call's end.");
    }
    deferredNoResponse_ = true;
    Arm(RegistrationTimer::kCallEnd, kCallEndPollMs);
}

void RegistrationService::RecoverIfCallEnded() {
    if (deferredNoResponse_ && !engines_.HasActiveLine()) {
        DropDeferredRecovery();
        OnNoResponse();
    }
}

void RegistrationService::DropDeferredRecovery() {
    if (deferredNoResponse_) {
        deferredNoResponse_ = false;
        Disarm(RegistrationTimer::kCallEnd);
    }
}

// Each timeout moves to the next local address. A wrap of the address list toggles the server. A
// second wrap on the switched server ends a round. With addresses A and B on servers P and S: A
// fails, so B is tried; B fails and the list wraps, so S is tried.
void RegistrationService::OnNoResponse() {
    bool wrapped = false;
    const std::string next = engines_.NextLocalIp(wrapped);
    if (!wrapped) {
        if (view_) {
            view_->OnRegisterNoResponse(false);
        }
        engines_.SetListenAddress(settings_.LocalSipPort, next);
        RestartAfter(kRestartPauseMs);
        return;
    }
    // A current_ that matches neither server moves to the primary.
    current_ = current_ == primary_ ? alternate_ : primary_;
    if (!serverSwitched_) {
        serverSwitched_ = true;
        if (view_) {
            view_->OnRegisterNoResponse(true);
        }
        SwitchServerAndRestart(kRestartPauseMs);
        return;
    }
    // Every local address on both servers went unanswered.
    ++outageRounds_;
    // A waiting login gets 888 and no further restart: the user decides what happens next.
    if (loginWaiting_) {
        LogError("RegistrationService::OnNoResponse()", "The SIP servers do not answer; the login gives up.");
        Failed(SNotifyMsg::e_code_register_timeout);
        return;
    }
    // Nobody waits for a login: the user was registered (or the diagnosis asked). The registrar
    // is asked again in rounds until it answers, each round starting on the other server.
    if (outageRounds_ == 1) {
        LogError("RegistrationService::OnNoResponse()",
                 "The SIP servers do not answer; asking again in rounds.");
        Failed(SNotifyMsg::e_code_register_timeout);
    }
    if (view_) {
        view_->OnRegisterNoResponse(true);
    }
    SwitchServerAndRestart(kOutageRoundPauseMs);
}

void RegistrationService::SwitchServerAndRestart(int pauseMs) {
    // An empty current_ leaves the address in the settings as it is.
    if (!current_.empty()) {
        settings_.SetSipServerAddress(current_);
    }
    engines_.SetServerAddress(settings_.SipServerIp, settings_.SipServerPort);
    engines_.SetListenPort(settings_.LocalSipPort);
    RestartAfter(pauseMs);
}
