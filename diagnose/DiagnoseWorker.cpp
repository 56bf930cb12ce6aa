// The network diagnosis's steps.
#include "diagnose/DiagnoseWorker.h"

#include <cstdlib>
#include <sstream>
#include <thread>

#include "app/Log.h"
#include "stun/LocalSetup.h"
#include "web/HTTP.h"
#include "web/JsonResponses.h"
#include "web/WebConfig.h"
#include "web/WebServerInterface.h"

namespace diagnose {

namespace {

// No site answering within this long counts as unreachable.
constexpr std::chrono::milliseconds kSiteDeadline{8000};

}  // namespace

std::vector<std::string> ConnectivitySites() {
    std::vector<std::string> sites;
    if (const char* text = std::getenv("QUILLO_DIAGNOSE_SITES"); text && *text) {
        std::istringstream in(text);
        std::string item;
        while (std::getline(in, item, ',')) {
            if (auto host = WebConfig::NormaliseHost(item)) {
                sites.push_back(*host);
            } else if (!item.empty()) {
                LogError("ConnectivitySites()", "Not a host[:port], ignored: " + item);
            }
        }
        if (!sites.empty()) {
            return sites;
        }
    }
    const WebConfig config = WebConfig::FromEnvironment();
    return {config.primary, config.backup};
}

bool CheckInternetConnection(const std::string& site, const std::atomic<bool>* stop) {
    std::string url = site;
    if (url.find("http://") == std::string::npos && url.find("https://") == std::string::npos) {
        url = "http://" + url;
    }
    if (url.find('/', url.find("//") + 2) == std::string::npos) {
        url += "/";
    }
    Utility::HTTP http(Utility::Url(std::wstring(url.begin(), url.end())), true);
    http.SetDeadline(kSiteDeadline);
    http.SetAbortFlag(stop);
    std::string answer;
    return http.Get(answer) == 0 && http.StatusCode() > 0;
}

DiagnoseWorker::DiagnoseWorker(std::shared_ptr<DiagnoseSink> sink, DiagnoseInput input,
                               std::shared_ptr<std::atomic<bool>> stop)
    : sink_(std::move(sink)), in_(std::move(input)), stop_(std::move(stop)) {}

void DiagnoseWorker::Fail(Line line, const std::string& stepText, const char* verdict) {
    if (Stopped()) {
        return;
    }
    sink_->SetLine(line, stepText + kFailed);
    sink_->SetLine(kVerdict, verdict);
    sink_->StepFailed();
}

void DiagnoseWorker::Run() {
    sink_->SetLine(kSystem, SystemLine());
    sink_->SetLine(kVersion, std::string("当前软件版本：") + kProgramVersion);
    if (Stopped() || !NetworkStep() || Stopped() || !LoginStep() || Stopped() || !ServiceStep() ||
        Stopped()) {
        return;
    }
    sink_->SetLine(kServer, kServerStep);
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
    WebServerInterface& web = WebServerInterface::GetInstance();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (Stopped()) {
            return false;
        }
        web.SetCredentials(in_.accountText, in_.phoneText, in_.passwordText);
        std::string body;
        const bool ok = web.JsonLogin(in_.phoneMode ? 2 : 1, body);
        const int state = web.GetLoginResult();
        if (Stopped()) {
            return false;
        }
        if (ok) {
            ApplyLoginResponse(body);
            sink_->SetLine(kLogin, std::string(kLoginStep) + kPassed);
            return true;
        }
        if (state == WebServerInterface::e_login_rejected) {
            break;  // the back end refused these credentials: no second try
        }
        web.SwapServers();
    }
    Fail(kLogin, kLoginStep, kLoginVerdict);
    return false;
}

void DiagnoseWorker::ApplyLoginResponse(const std::string& body) {
    WEB_INTERFACE::IJsonLoginResponse reply(body);
    reply.Parse();
    LoginReplyCopy copy;
    if (reply.ok) {
        for (const ServerRecord& server : reply.servers) {
            const std::string address = server.host + ":" + std::to_string(server.port);
            if (server.type == 1 && server.master) {
                primarySip_ = address;
            } else if (server.type == 1 && alternateSip_.empty()) {
                alternateSip_ = address;
            } else if (server.type == 3 && server.master) {
                copy.xmppHost = server.host;
                copy.xmppPort = server.port;
            }
        }
        WebServerInterface& web = WebServerInterface::GetInstance();
        web.SetUserLevel(reply.level);
        web.SetCredentials(reply.accid, reply.phone, in_.passwordText);
        copy.userOffer = reply.useroffer;
        copy.accountId = reply.accid;
        copy.phone = reply.phone;
        in_.settings.UserName = reply.accid;
    } else {
        LogError("DiagnoseWorker::ApplyLoginResponse()", "The login reply could not be read.");
    }
    if (alternateSip_.empty()) {
        alternateSip_ = primarySip_;
    }
    copy.password = in_.passwordText;
    in_.settings.Password = in_.passwordText;
    sink_->ApplyLogin(copy);
}

bool DiagnoseWorker::ServiceStep() {
    sink_->SetLine(kService, kServiceStep);
    LoginProcessFlags& flags = GetLoginProcessFlags();
    bool passed = flags.stunPassed.load();
    in_.settings.SetSipServerAddress(primarySip_);
    for (const std::string* server : {&primarySip_, &alternateSip_}) {
        if (passed || Stopped()) {
            break;
        }
        in_.settings.SetSipServerAddress(*server);
        LocalSetup& setup = GetLocalSetup();
        setup.SetSettings(LocalSetupSettingsOf(in_.settings));
        passed = setup.InitialSipStun();
        const LocalSetupSettings drawn = setup.Settings();
        in_.settings.LocalSipPort = drawn.LocalSipPort;
        in_.settings.StunMapped = drawn.StunMapped;
    }
    if (Stopped()) {
        return false;
    }
    if (!passed) {
        Fail(kService, kServiceStep, kServiceVerdict);
        return false;
    }
    flags.stunPassed.store(true);
    sink_->SetLine(kService, std::string(kServiceStep) + kPassed);
    return true;
}

}  // namespace diagnose
