// The network diagnosis's steps.
#include "diagnose/DiagnoseWorker.h"

namespace diagnose {

DiagnoseWorker::DiagnoseWorker(std::shared_ptr<DiagnoseSink> sink, DiagnoseInput input,
                               std::shared_ptr<std::atomic<bool>> stop)
    : sink_(std::move(sink)), in_(std::move(input)), stop_(std::move(stop)) {}

// After a stop it writes nothing; otherwise it writes the failed step line, then the verdict, then
// ends the run through StepFailed.
void DiagnoseWorker::Fail(Line line, const std::string& stepText, const char* verdict) {
    if (Stopped()) {
        return;
    }
    sink_->SetLine(line, stepText + kFailed);
    sink_->SetLine(kVerdict, verdict);
    sink_->StepFailed();
}

// The system and version lines are written before any stop check.
void DiagnoseWorker::Run() {
    sink_->SetLine(kSystem, SystemLine());
    sink_->SetLine(kVersion, std::string("当前软件版本：") + kProgramVersion);
    // Short-circuit order: each step runs only if no stop came and the one before passed; the
    // final check keeps a stop during the service step from starting a registration.
    if (Stopped() || !NetworkStep() || Stopped() || !LoginStep() || Stopped() || !ServiceStep() ||
        Stopped()) {
        return;
    }
    sink_->SetLine(kServer, kServerStep);
    // The worker ends here; the registration's answer reaches the dialog, not this object.
    sink_->RestartSipAndRegister(in_.settings, primarySip_, alternateSip_);
}

bool DiagnoseWorker::NetworkStep() {
    sink_->SetLine(kNetwork, kNetworkStep);
    bool answered = false;
    // The sites are the operator's own hosts unless configured otherwise: when the system knows
    // the machine online, their silence is the service's fault and the login step will say so.
    if (in_.machineNetwork != MachineNetwork::kOnline) {
        for (const std::string& site : in_.sites) {
            if (Stopped()) {
                return false;
            }
            // The stop flag is passed in so that a stop can cut short a site check under way.
            if (CheckInternetConnection(site, stop_.get())) {
                answered = true;
                break;
            }
        }
    }
    if (Stopped()) {
        return false;
    }
    if (NetworkStepPasses(in_.machineNetwork, answered)) {
        sink_->SetLine(kNetwork, std::string(kNetworkStep) + kPassed);
        return true;
    }
    Fail(kNetwork, kNetworkStep, kNetworkVerdict);
    return false;
}

bool DiagnoseWorker::LoginStep() {
    sink_->SetLine(kLogin, kLoginStep);
    WebLoginInput login;
    login.phoneMode = in_.phoneMode;
    login.accountText = in_.accountText;
    login.phoneText = in_.phoneText;
    login.passwordText = in_.passwordText;
    const WebLoginOutcome outcome = DiagnoseWebLogin(login, *stop_);
    if (Stopped()) {
        return false;
    }
    if (!outcome.ok) {
        Fail(kLogin, kLoginStep, kLoginVerdict);
        return false;
    }
    // Kept for the STUN step and for the final restart and REGISTER.
    primarySip_ = outcome.primarySip;
    alternateSip_ = outcome.alternateSip;
    // An empty account id leaves the user name from the settings; the password is always taken
    // from what was typed.
    if (!outcome.reply.accountId.empty()) {
        in_.settings.UserName = outcome.reply.accountId;
    }
    in_.settings.Password = in_.passwordText;
    sink_->ApplyLogin(outcome.reply);
    sink_->SetLine(kLogin, std::string(kLoginStep) + kPassed);
    return true;
}

bool DiagnoseWorker::ServiceStep() {
    sink_->SetLine(kService, kServiceStep);
    // The shared run state lets a STUN test that already passed in this run be skipped.
    const bool passed = DiagnoseStun(in_.settings, primarySip_, alternateSip_, *in_.run, *stop_);
    if (Stopped()) {
        return false;
    }
    if (!passed) {
        Fail(kService, kServiceStep, kServiceVerdict);
        return false;
    }
    sink_->SetLine(kService, std::string(kServiceStep) + kPassed);
    return true;
}

}  // namespace diagnose
