// The registration service: every rule of the SIP registration above the stack. It starts the
// registration for the login and the diagnosis, answers the stack's registration events (the
// registrar's challenge, a too-short expiry, no answer at all), refreshes the registration and
// keeps a NAT mapping open while registered, and rotates through the local addresses and the two
// SIP servers while the registrar does not answer. Its timers run on the stack's clock; the view
// only keeps the alarms and shows the outcomes. UI thread throughout.
//
//   none --Register--> registering --e_reg_ok--> registered: view told, refresh armed
//                        |   401: again with credentials (at most 4 times), then failed 401
//                        |   423: again with the server's minimum expiry
//                        |   other code: failed (the user or the diagnosis is told)
//                        `-- 888 (no answer) --> next local address, restart, REGISTER
//                               | the address list wrapped
//                               v
//                           other SIP server, restart, REGISTER
//                               | wrapped again on it
//                               v
//                 login waiting: failed 888 (the user decides what next)
//                 otherwise: the diagnosis is told, and after a pause the next round starts on
//                            the other server; rounds go on until the registrar answers
//
// An unanswered refresh during a call waits until the call has ended: the module is not
// restarted under a call. The end is seen at the next SIP event, or by an alarm that looks every
// second, since a call may end without one (a hang-up whose BYE the silent server never answers).
// Any answer of the registrar meanwhile (a challenge, a refusal, a registration) makes that
// recovery moot.
//
// While the module is stopped for a restart, the registration answers still queued from before
// the stop belong to the old module: the restart registers afresh and its answer counts. A
// registration among them says that the registrar answers again: the restart then waits no longer
// than the socket's pause, and the stack does not stay registered on a stopped module.
// A registration (e_reg_ok) or a new login ends an outage's rotation.
//
// The exit withdraws the binding: the deregistration's challenge is answered (once: a second one
// says the credentials are refused), and the SIP module stops when the registrar has answered, or
// after kExitBoundMs, so that a silent registrar does not hold the exit. Meanwhile nothing else
// of the registration runs, and its answers from before change nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "app/PreferenceSetting.h"
#include "core/registration/RegistrationEngines.h"
#include "core/registration/RegistrationState.h"
#include "core/registration/RegistrationView.h"
#include "sip/stack/SNotifyMsg.h"
#include "sip/stack/SipClock.h"

class RegistrationService {
public:
    static constexpr int kMaxCredentialRetries = 4;
    static constexpr int kKeepAliveMs = 50000;
    // The SIP module's socket needs a moment to go before it binds again.
    static constexpr int kRestartPauseMs = 1000;
    // Between two rounds over both servers while nobody waits for the login: the registrar is
    // asked again, but not without pause.
    static constexpr int kOutageRoundPauseMs = 30000;
    // How often a recovery held back for a call looks whether the call has ended.
    static constexpr int kCallEndPollMs = 1000;
    // The longest the exit waits for the registrar's answers to the deregistration.
    static constexpr int kExitBoundMs = 2000;
    // How often a deregistration's challenge is answered: a second challenge to our credentials
    // refuses them.
    static constexpr int kMaxDeregisterAnswers = 1;

    RegistrationService(RegistrationEngines& engines, PreferenceSetting& settings, const ISipClock& clock);
    RegistrationService(const RegistrationService&) = delete;
    RegistrationService& operator=(const RegistrationService&) = delete;

    // Null detaches: outcomes are then not shown and no alarm is kept.
    void SetView(RegistrationView* view) { view_ = view; }

    // --- What the login and the diagnosis hand over. ---
    // The SIP servers of the login reply ("host:port"); the current one is the primary.
    void SetSipServers(const std::string& primary, const std::string& alternate);
    // The one the login's STUN test settled on.
    void SetCurrentSipServer(const std::string& current) { current_ = current; }
    // A login starts: a restart still pending is dropped and an outage's rotation starts afresh.
    void BeginLogin();
    // Whether the user waits at the login dialog for this registration's outcome.
    void SetLoginWaiting(bool waiting) { loginWaiting_ = waiting; }

    // --- Commands. ---
    // The stack gets the server and the listening address of the settings, and its module stops.
    void ConfigureAndStop();
    void StartModule();
    // The end of a login: register, and the login waits for the outcome (true). When already
    // registered: deregister with credentials instead, or nothing at all while a call is up;
    // no outcome follows for the login (false).
    bool RegisterAfterLogin();
    // Reset, then REGISTER with the account of the settings.
    void Register();
    // The stack configured from the settings, its module restarted, then REGISTER.
    void RestartAndRegister();
    // The exit: deregister while a binding stands, and stop the module once the registrar has
    // answered (or refused) or after kExitBoundMs; then `stopped` runs (UI thread). Without a
    // binding, with the module stopped for a restart, or without a view to keep the alarm, the
    // module stops at once and `stopped` runs before this returns. A second call does nothing.
    void Shutdown(std::function<void()> stopped = nullptr);

    // --- The stack's events and the alarms. ---
    // A registration event (e_reg_ok, e_reg_fail, e_unreg_ok, e_unreg_fail); other types are
    // not the service's. False when the drain stops after it.
    bool OnSipEvent(const SNotifyMsg& msg);
    // After every SIP event: an unanswered refresh held back for a call runs once it has ended.
    void AfterSipEvent() { RecoverIfCallEnded(); }
    void OnTimer(RegistrationTimer timer);

    RegistrationState State();
    int CredentialRetries() const { return retries401_; }
    bool RecoveryPending() const { return deferredNoResponse_; }
    bool LoginWaiting() const { return loginWaiting_; }
    bool FirstRegistrationPending() const { return firstRegistration_; }
    // Rounds over both servers that went unanswered in the current outage.
    int OutageRounds() const { return outageRounds_; }
    const std::string& PrimarySipServer() const { return primary_; }
    const std::string& AlternateSipServer() const { return alternate_; }
    const std::string& CurrentSipServer() const { return current_; }

    // The refresh period for an expiry: clamp(expires, 10, 7200) s less 5 s.
    static int RefreshPeriodMs(int expiresSeconds);

private:
    // An answer to the exit's deregistration (other registration events are from before it).
    bool OnExitAnswer(const SNotifyMsg& msg);
    void StopForExit();
    // Deregisters again with credentials, unless the challenge was answered as often as it may
    // be for this deregistration. False when it was, or when nothing went out.
    bool AnswerDeregisterChallenge();
    void OnRegistered();
    bool OnRegisterFail(int code);
    // An answer to a REGISTER of the module that a pending restart stopped.
    bool OnAnswerBeforeRestart(const SNotifyMsg& msg);
    bool RestartPending() const { return due_.count(RegistrationTimer::kRestart) != 0; }
    void DeferRecoveryUntilCallEnds();
    void RecoverIfCallEnded();
    void DropDeferredRecovery();
    void OnNoResponse();
    void Failed(int code);
    // Points the stack at the current server (as the settings' address) and restarts after pause.
    void SwitchServerAndRestart(int pauseMs);
    void RestartAfter(int pauseMs);
    void Arm(RegistrationTimer timer, int delayMs);
    void Disarm(RegistrationTimer timer);
    void Refresh();

    RegistrationEngines& engines_;
    PreferenceSetting& settings_;
    const ISipClock& clock_;
    RegistrationView* view_ = nullptr;

    std::string primary_, alternate_, current_;
    bool loginWaiting_ = false;
    bool firstRegistration_ = true;
    int retries401_ = 0;
    bool deferredNoResponse_ = false;
    // This outage already moved to the other server once.
    bool serverSwitched_ = false;
    int outageRounds_ = 0;
    int deregisterAnswers_ = 0;
    bool exiting_ = false;
    std::function<void()> onStopped_;  // what the exit does once the module has stopped
    // When each armed alarm is due, on the clock.
    std::map<RegistrationTimer, std::int64_t> due_;
    std::map<RegistrationTimer, int> period_;
};
