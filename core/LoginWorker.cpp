// The login sequence.
#include "core/LoginWorker.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "app/Log.h"
#include "media/LocalAudioSetup.h"
#include "media/MediaManager.h"
#include "stun/LocalSetup.h"
#include "web/JsonResponses.h"
#include "web/WebServerInterface.h"

using WEB_INTERFACE::IJsonLoginResponse;

namespace {

// Raised before the owner starts the thread and lowered when the login procedure returns, so
// RunningCount includes a worker whose thread has not begun.
std::atomic<int> g_running{0};

// The web client keeps one login result for the process: a login exchange and the reading of
// its result happen under this lock, so an earlier (cancelled) attempt cannot decide a later one.
std::mutex& LoginExchangeLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

LoginWorker::LoginWorker(std::shared_ptr<LoginHost> host, LoginInput input,
                         std::shared_ptr<MediaManager> media, std::shared_ptr<std::atomic<bool>> cancelled)
    : host_(std::move(host)),
      in_(std::move(input)),
      media_(std::move(media)),
      cancelled_(std::move(cancelled)) {
    primarySipServer_ = in_.primarySipServer;
    alternateSipServer_ = in_.alternateSipServer;
}

void LoginWorker::Start(std::shared_ptr<LoginWorker> worker, COMM::WorkerThreads& owner) {
    ++g_running;
    // Both closures hold the worker's shared pointer, keeping it alive for the thread and the
    // owner's cancel hook.
    owner.Start(
        [worker] {
            worker->LoginThreadProc();
            --g_running;
        },
        [worker] { worker->Cancel(); });
}

int LoginWorker::RunningCount() {
    return g_running.load();
}

// Polls the cancel flag every 20 ms rather than sleeping in one piece: 1000 ms gives about 50
// checks. False when a cancel is seen during the wait or at its end.
bool LoginWorker::SleepUnlessCancelled(int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (Cancelled()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !Cancelled();
}

void LoginWorker::LoginThreadProc() {
    const int result = RunLogin();
    // A cancelled login shows nothing, whatever result it reached.
    if (Cancelled() || result == e_login_cancelled) {
        return;
    }
    if (result != e_login_ok) {
        host_->ShowLoginFailure(result);
        return;
    }
    host_->StartRegistration();
}

void LoginWorker::ApplyLoginResponse(const std::string& body) {
    IJsonLoginResponse reply(body);
    reply.Parse();
    // An unreadable reply changes nothing here, and RunLogin still goes on to the update check and
    // STUN with its starting servers.
    if (!reply.ok) {
        LogError("LogonDlg::RunLogin()", "The login reply could not be read; the earlier servers stay.");
        return;
    }
    WebServerInterface& web = WebServerInterface::GetInstance();
    // The reply's phone is taken only when the web client has no number yet.
    if (web.GetNumber().empty()) {
        web.SetNumber(reply.phone);
    }
    web.SetUserLevel(reply.level);
    LoginReplyCopy copy;
    LoginRunState& flags = *in_.run;
    for (const ServerRecord& server : reply.servers) {
        const std::string address = server.host + ":" + std::to_string(server.port);
        if (server.type == 1) {
            if (server.master) {
                primarySipServer_ = address;
            } else if (flags.takeAlternateSip.exchange(false)) {
                alternateSipServer_ = address;
            }
        } else if (server.type == 3 && server.master) {
            copy.xmppHost = server.host;
            copy.xmppPort = server.port;
        }
    }
    copy.userOffer = reply.useroffer;
    copy.accountId = reply.accid;
    copy.phone = reply.phone;
    copy.password = in_.passwordText;
    in_.settings.UserName = reply.accid;
    // From here the web client and any retry use the account and phone the reply named instead of
    // what was typed.
    web.SetCredentials(reply.accid, reply.phone, in_.passwordText);
    in_.accountText = reply.accid;
    in_.phoneText = reply.phone;
    currentSipServer_ = primarySipServer_;
    host_->ApplyLoginReply(copy);
}

int LoginWorker::RunLogin() {
    WebServerInterface& web = WebServerInterface::GetInstance();
    host_->SetStatusText("正在准备数据，请稍候......");
    int attempts = 0;
    int result = e_login_ok;
    for (;;) {
        if (Cancelled()) {
            return e_login_cancelled;
        }
        // Two exchanges at most: a failed first one swaps the servers and loops, and a second
        // failure gives e_login_unreachable.
        if (attempts > 1) {
            host_->SetStatusText("连接服务器失败......");
            return e_login_unreachable;
        }
        web.SetCredentials(in_.accountText, in_.phoneText, in_.passwordText);
        std::string body;
        bool ok = false;
        int loginResult = WebServerInterface::e_login_none;
        {
            // One lock hold covers the exchange and the reading of its result, so another worker's
            // exchange cannot change the result in between.
            std::lock_guard<std::mutex> hold(LoginExchangeLock());
            ok = web.JsonLogin(in_.phoneMode ? 2 : 1, body);
            loginResult = web.GetLoginResult();
        }
        ++attempts;
        if (Cancelled()) {
            return e_login_cancelled;
        }
        if (!ok) {
            if (loginResult == WebServerInterface::e_login_rejected) {
                return e_login_bad_credentials;
            }
            if (loginResult == WebServerInterface::e_login_refused) {
                return e_login_refused_by_server;
            }
            web.SwapServers();
            host_->SetStatusText("当前连接失败，正在重试......");
            continue;
        }
        ApplyLoginResponse(body);
        host_->SetStatusText("正在检测程序版本......");
        if (host_->CheckUpdate()) {
            return e_login_updating;
        }
        if (Cancelled()) {
            return e_login_cancelled;
        }
        host_->SetStatusText("正在检测网络状态......");
        // The counter now counts STUN tries, primary first and then alternate; two failures give
        // e_login_network. A pass recorded by an earlier login skips the loop.
        attempts = 0;
        currentSipServer_ = primarySipServer_;
        LoginRunState& flags = *in_.run;
        while (!flags.stunPassed.load()) {
            if (Cancelled()) {
                return e_login_cancelled;
            }
            if (attempts > 1) {
                host_->SetStatusText("网络不可用，请重试......");
                result = e_login_network;
                break;
            }
            in_.settings.SetSipServerAddress(currentSipServer_);
            host_->SetSipServers(primarySipServer_, alternateSipServer_, currentSipServer_);
            host_->EnableLoginButton(false);
            LocalSetup& setup = GetLocalSetup();
            setup.SetSettings(LocalSetupSettingsOf(in_.settings));
            const bool passed = setup.InitialSipStun();
            if (media_) {
                InitialAudioPort(*media_, setup);
            }
            const LocalSetupSettings drawn = setup.Settings();
            in_.settings.LocalSipPort = drawn.LocalSipPort;
            in_.settings.AudioPort = drawn.AudioPort;
            in_.settings.StunMapped = drawn.StunMapped;
            host_->ApplySettings(in_.settings);
            host_->EnableLoginButton(true);
            // Stored after every try, so the loop condition ends the loop at the first pass.
            flags.stunPassed.store(passed);
            if (!passed) {
                ++attempts;
                currentSipServer_ = alternateSipServer_;
            }
        }
        // Reported again so the registration learns the server that passed, or the alternate after
        // two failures.
        host_->SetSipServers(primarySipServer_, alternateSipServer_, currentSipServer_);
        if (result == e_login_ok) {
            if (Cancelled()) {
                return e_login_cancelled;
            }
            host_->SetStatusText("正在获取通讯录......");
            web.DownloadContacts();
            host_->SetStatusText("准备完毕，正在登录......");
            // The registration is configured and stopped, then started again after a one-second
            // pause.
            host_->StopSip(in_.settings);
            if (!SleepUnlessCancelled(1000)) {
                return e_login_cancelled;
            }
            host_->StartSip();
        }
        // The typed password goes into the settings and to the core even after a failed network
        // test.
        in_.settings.Password = in_.passwordText;
        host_->ApplySettings(in_.settings);
        if (!in_.phoneMode) {
            // Only an account-mode login runs the asynchronous web login.
            web.JsonLoginAsync();
        }
        return result;
    }
}
