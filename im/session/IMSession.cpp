// The session's public operations, its command queue and its thread.
#include "im/session/IMSession.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <future>

#include "app/Log.h"
#include "im/session/IMJid.h"
#include "im/session/IMSessionCore.h"

namespace {

// Adds 1 to the eventfd's counter, which makes it readable for every poll that includes it. A
// descriptor of -1 (no eventfd) is skipped, and the write's result is ignored.
void Signal(int eventFd) {
    if (eventFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(eventFd, &one, sizeof(one));
    }
}

// One read of an eventfd returns its counter and resets it to zero, so any number of Signals is
// cleared by a single Drain. Because the fd is non-blocking, the read returns at once when nothing
// is pending.
void Drain(int eventFd) {
    if (eventFd >= 0) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t n = ::read(eventFd, &count, sizeof(count));
    }
}

}  // namespace

IMSession::IMSession(IMEventReceiver* receiver) : poster_(receiver) {
    // Non-blocking, so Signal and Drain can never stall the caller or the session thread.
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    commandFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // A failed eventfd stays -1. Signal and Drain then skip it, and ThreadProc and WaitForCommand
    // fall back to checking for work every kFallbackSliceMs.
    if (stopFd_ < 0 || commandFd_ < 0) {
        LogError("IMSession::IMSession()", "no eventfd; the XMPP thread looks for work every 50 ms");
    }
    caFiles_ = DefaultTrustedCaFiles();
    thread_ = std::thread([this] { ThreadProc(); });
}

IMSession::~IMSession() {
    // The receiver is detached before the stop is signalled and the thread is joined.
    poster_.SetReceiver(nullptr);
    {
        std::lock_guard<std::mutex> lk(lock_);
        // From here on, Post drops new commands, and ThreadProc leaves its loop at its next check.
        stopping_ = true;
    }
    // stopFd_ is never drained, so it stays readable: every later wait that includes it returns at
    // once, which is what keeps join from hanging.
    Signal(stopFd_);
    thread_.join();
    // Closed only after join, since the session thread polls these descriptors until it ends.
    for (int fd : {stopFd_, commandFd_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

std::vector<std::string> IMSession::DefaultTrustedCaFiles() {
    // The system's bundle is not listed: GnuTLS loads the system trust each time gloox sets up
    // TLS, and every certificate loaded again costs its parsed form (about 3 MiB for the bundle).
    std::vector<std::string> files;
    // An unset or empty variable gives an empty list.
    if (const char* extra = std::getenv("QUILLO_TRUST_CA"); extra && *extra) {
        files.push_back(extra);
    }
    return files;
}

void IMSession::SetServer(const std::string& host, int port) {
    std::lock_guard<std::mutex> lk(lock_);
    server_ = host;
    port_ = port;
}

std::string IMSession::server() const {
    std::lock_guard<std::mutex> lk(lock_);
    return server_;
}

int IMSession::port() const {
    std::lock_guard<std::mutex> lk(lock_);
    return port_;
}

void IMSession::SetTrustedCaFiles(std::vector<std::string> files) {
    std::lock_guard<std::mutex> lk(lock_);
    caFiles_ = std::move(files);
}

bool IMSession::loggedIn() const {
    std::lock_guard<std::mutex> lk(lock_);
    return loggedIn_;
}

gloox::JID IMSession::PeerJid(const std::string& imNumber) const {
    return gloox::JID(BareJidText(imNumber, server()));
}

// The push and the Signal happen under the same lock that ThreadProc takes to swap the queue. A
// command pushed after that swap still signals the eventfd, so the next wait wakes.
void IMSession::Post(Command command) {
    std::lock_guard<std::mutex> lk(lock_);
    if (stopping_) {
        return;
    }
    queue_.push_back(std::move(command));
    Signal(commandFd_);
}

// The settings are copied under the lock, which is released before blocking so that other calls
// are not held up during the connect.
bool IMSession::Login(const std::string& password, const std::string& accountId) {
    IMLoginParams params;
    {
        std::lock_guard<std::mutex> lk(lock_);
        params.server = server_;
        params.port = port_;
        params.caFiles = caFiles_;
    }
    // Nothing is queued in this case.
    if (accountId.empty() || params.server.empty()) {
        return false;
    }
    params.accountId = accountId;
    params.password = password;
    params.connectTimeoutMs = kConnectTimeoutMs;

    // The promise is shared with the command, so a set_value that runs after this call has timed
    // out still has a live promise.
    auto result = std::make_shared<std::promise<bool>>();
    std::future<bool> done = result->get_future();
    Post([params, result](IMSessionCore& core) { result->set_value(core.Login(params)); });
    bool ok = false;
    // Waits kConnectTimeoutMs + 5000 = 15000 ms. On timeout ok stays false, while the queued
    // command may still run later.
    if (done.wait_for(std::chrono::milliseconds(kConnectTimeoutMs + 5000)) == std::future_status::ready) {
        try {
            ok = done.get();
        } catch (const std::future_error&) {
            ok = false;  // the session shut down before the command ran
        }
    }
    // loggedIn_ and everLoggedIn_ are set only here. everLoggedIn_ is never cleared, so
    // SendChatMessage keeps working after a Disconnect.
    if (ok) {
        std::lock_guard<std::mutex> lk(lock_);
        loggedIn_ = true;
        everLoggedIn_ = true;
    } else {
        LogError("IMSession::Login()",
                 "XMPP connect to " + params.server + ":" + std::to_string(params.port) + " failed");
    }
    return ok;
}

void IMSession::Disconnect() {
    {
        std::lock_guard<std::mutex> lk(lock_);
        // Cleared at once, before the queued disconnect runs, so PublishStatus stops queuing from
        // this point.
        loggedIn_ = false;
    }
    Post([](IMSessionCore& core) { core.Disconnect(); });
}

void IMSession::SendChatMessage(const std::string& imNumber, const std::string& text) {
    if (imNumber.empty() || server().empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lk(lock_);
        if (!everLoggedIn_) {
            return;
        }
    }
    // The JID is built on the caller's thread, using the server as it is at this moment.
    Post([jid = PeerJid(imNumber), text](IMSessionCore& core) { core.SendChat(jid, text); });
}

void IMSession::AddContact(const std::string& imNumber, const std::string& remarkName,
                           const std::string& group, const std::string& requestText) {
    if (imNumber.empty()) {
        return;
    }
    Post([jid = PeerJid(imNumber), remarkName, group, requestText](IMSessionCore& core) {
        core.Subscribe(jid, remarkName, group, requestText);
    });
}

void IMSession::SendFriendRequest(const std::string& imNumber, const std::string& requestText) {
    // With an empty remark name and group, the subscription carries no group element.
    AddContact(imNumber, std::string(), std::string(), requestText);
}

void IMSession::AnswerSubscriptionRequest(const gloox::JID& requester, bool approve) {
    Post([requester, approve](IMSessionCore& core) { core.AnswerSubscription(requester, approve); });
}

void IMSession::RemoveContact(const std::string& imNumber) {
    if (imNumber.empty()) {
        return;
    }
    Post([jid = PeerJid(imNumber)](IMSessionCore& core) { core.RemoveContact(jid); });
}

void IMSession::RenameContact(const std::string& imNumber, const std::string& name) {
    if (imNumber.empty() || name.empty()) {
        return;
    }
    Post([jid = PeerJid(imNumber), name](IMSessionCore& core) { core.RenameContact(jid, name); });
}

void IMSession::SetPresence(int presenceType) {
    Post([presenceType](IMSessionCore& core) { core.SetPresence(presenceType, std::string()); });
}

void IMSession::FetchVCard(const std::string& imNumber) {
    if (imNumber.empty()) {
        return;
    }
    Post([jid = PeerJid(imNumber)](IMSessionCore& core) { core.FetchVCard(jid); });
}

void IMSession::StoreVCard(const IMContact& own) {
    Post([own](IMSessionCore& core) { core.StoreVCard(own); });
}

void IMSession::PublishStatus(const IMContact& own) {
    // Checked when the command is queued; the command itself checks again for a client on the
    // session thread.
    if (!loggedIn()) {
        return;
    }
    Post([own](IMSessionCore& core) {
        if (core.HasClient()) {
            core.SetPresence(own.presence, own.statusText);
            core.StoreVCard(own);
        }
    });
}

void IMSession::Search(const IMSearchCriteria& criteria) {
    const std::string host = server();
    if (host.empty()) {
        return;
    }
    // The directory is the server host itself. The search values are built now, on the caller's
    // thread.
    Post([directory = gloox::JID(host), values = BuildSearchValues(criteria)](IMSessionCore& core) {
        core.Search(directory, values);
    });
}

// A single thread runs the queue in order, so this marker runs only after every command queued
// before it.
bool IMSession::Flush(std::chrono::milliseconds timeout) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ready = done->get_future();
    Post([done](IMSessionCore&) { done->set_value(); });
    return ready.wait_for(timeout) == std::future_status::ready;
}

void IMSession::WaitForCommand(int timeoutMs) const {
    // Without both eventfds a queued command cannot wake the poll. Any wait is then capped: -1 or
    // 1000 becomes 50 ms.
    const bool signalled = stopFd_ >= 0 && commandFd_ >= 0;
    if (!signalled && (timeoutMs < 0 || timeoutMs > kFallbackSliceMs)) {
        timeoutMs = kFallbackSliceMs;
    }
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {commandFd_, POLLIN, 0}};
    // After EINTR the poll is retried with the full timeout again.
    while (::poll(fds, 2, timeoutMs) < 0 && errno == EINTR) {
    }
}

void IMSession::ThreadProc() {
    pthread_setname_np(pthread_self(), "im-session");
    poster_.owner().Bind();
    // Built on this thread, so the core's owner is the session thread. It is destroyed when
    // ThreadProc returns, which disconnects the client there.
    IMSessionCore core(&poster_, stopFd_, commandFd_);
    const bool signalled = stopFd_ >= 0 && commandFd_ >= 0;
    for (;;) {
        // Emptied before the queue is taken: a command queued from now on signals it again.
        Drain(commandFd_);
        std::deque<Command> batch;
        {
            std::lock_guard<std::mutex> lk(lock_);
            if (stopping_) {
                break;
            }
            // Swapping takes the whole queue at once and frees the lock before any command runs,
            // so Post never waits on a command.
            batch.swap(queue_);
        }
        for (Command& command : batch) {
            // A throwing command is logged and the rest of the batch still runs. If Login's
            // command throws, its promise is destroyed unset with the batch, and Login returns
            // false.
            try {
                command(core);
            } catch (const std::exception& e) {
                LogError("IMSession::ThreadProc()", std::string("XMPP command failed: ") + e.what());
            } catch (...) {
                LogError("IMSession::ThreadProc()", "XMPP command failed");
            }
        }
        // Sleep until the server sends, a command is queued or the session ends.
        gloox::ConnectionError error = gloox::ConnNotConnected;
        try {
            // -1 waits with no limit when the eventfds exist. Otherwise the limit is 50 * 1000 =
            // 50000 µs, matching the fallback slice.
            error = core.Receive(signalled ? -1 : kFallbackSliceMs * 1000);
        } catch (...) {
            LogError("IMSession::ThreadProc()", "XMPP receive failed");
            error = gloox::ConnIoError;
        }
        // Data was handled, or a command or the stop ended the wait; the loop goes back to drain
        // and run the queue.
        if (error == gloox::ConnNoError) {
            continue;
        }
        // Nothing to read: no connection (wait for the next command), or one that cannot be read
        // now (wait a while rather than trying again at once).
        WaitForCommand(core.Connected() ? kUnreadableRetryMs : -1);
    }
    // Commands still queued are dropped here (a waiting Login sees a broken promise: false).
    std::deque<Command> dropped;
    {
        std::lock_guard<std::mutex> lk(lock_);
        // Swapped out under the lock; dropped is destroyed after the lock is released and before
        // core, so any waiting Login sees its promise broken.
        dropped.swap(queue_);
    }
}
