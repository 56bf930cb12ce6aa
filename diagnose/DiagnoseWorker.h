// The network diagnosis's steps on a worker thread: the network reached (the system knows the
// machine online, or one of the connectivity sites answers HTTP), the web login (a second try on the backup
// after no answer), STUN through the SIP server (the alternate one second), then the SIP restart and
// REGISTER, which the UI thread does; the registration's answer comes back to the dialog, not to the worker.
//
//   system -> network --fail--> verdict
//               -> login --refused / two failures--> verdict
//                    -> service (STUN) --both servers fail--> verdict
//                         -> server: the sink restarts SIP and registers (the worker ends)
//
// The worker owns no report: each line it writes goes to its sink, which posts it to the UI
// thread. A stop request is checked between steps and ends an HTTP exchange under way; after it
// the worker writes nothing and starts nothing.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/PreferenceSetting.h"
#include "core/DiagnoseSteps.h"
#include "core/LoginWorker.h"
#include "diagnose/DiagnoseReport.h"
#include "diagnose/MachineNetwork.h"

namespace diagnose {

// The worker's link to the program (worker thread; implementations post to the UI thread).
class DiagnoseSink {
public:
    virtual ~DiagnoseSink() = default;
    virtual void SetLine(Line line, const std::string& text) = 0;
    // A step failed: the run is over (its verdict was written).
    virtual void StepFailed() = 0;
    // The login reply: account, credentials and the IM server, as the login dialog takes them.
    virtual void ApplyLogin(const LoginReplyCopy& reply) = 0;
    // The last step: the settings (server address, ports, STUN state) go to the program, the SIP
    // module restarts and registers.
    virtual void RestartSipAndRegister(const PreferenceSetting& settings, const std::string& primarySip,
                                       const std::string& alternateSip) = 0;
};

struct DiagnoseInput {
    bool phoneMode = false;
    std::string accountText;
    std::string phoneText;
    std::string passwordText;
    PreferenceSetting settings;
    // host[:port] of the sites whose answer shows the network works; asked only when the system
    // does not know the machine to be online.
    std::vector<std::string> sites;
    MachineNetwork machineNetwork = MachineNetwork::kUnknown;
    // What the logins of the run share (a STUN test that passed is not made again).
    std::shared_ptr<LoginRunState> run = std::make_shared<LoginRunState>();
};

class DiagnoseWorker {
public:
    DiagnoseWorker(std::shared_ptr<DiagnoseSink> sink, DiagnoseInput input,
                   std::shared_ptr<std::atomic<bool>> stop);

    void Run();

private:
    bool Stopped() const { return stop_->load(); }
    bool NetworkStep();
    bool LoginStep();
    bool ServiceStep();
    void Fail(Line line, const std::string& stepText, const char* verdict);

    std::shared_ptr<DiagnoseSink> sink_;
    DiagnoseInput in_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::string primarySip_;
    std::string alternateSip_;
};

}  // namespace diagnose
