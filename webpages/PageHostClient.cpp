// The program's end of the page host.
#include "webpages/PageHostClient.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>

#include "app/Log.h"
#include "app/ProgramFolder.h"
#include "webpages/BrowserView.h"
#include "webpages/HostedBrowserView.h"
#include "webpages/WindowOwner.h"

using pagehost::Message;
using pagehost::MessageType;

namespace {

constexpr const char* kTag = "PageHost";
// The descriptor the host finds its end of the channel on.
constexpr int kHostChannelFd = 3;
// A host let go that has not ended after this long is ended.
constexpr int kExitGraceMs = 10000;

bool g_everStarted = false;

// A host that is let go or lost: ended when it does not end by itself, reaped, deleted.
void Retire(QProcess* process) {
    if (process == nullptr) {
        return;
    }
    process->disconnect();
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QTimer::singleShot(kExitGraceMs, process, [process] { process->kill(); });
}

}  // namespace

PageHostClient& PageHostClient::Instance() {
    // Owned by the application object, so that a running host is ended with it.
    static QPointer<PageHostClient> client;
    if (!client) {
        client = new PageHostClient();
        client->setParent(QCoreApplication::instance());
    }
    return *client;
}

PageHostClient::~PageHostClient() {
    // The program ends: the host is told so by its channel and given a moment to go by itself.
    if (channel_) {
        channel_->disconnect(this);
        channel_->abort();
    }
    for (QProcess* process : findChildren<QProcess*>()) {
        process->disconnect();
        if (process->state() != QProcess::NotRunning && !process->waitForFinished(1000)) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

std::string PageHostClient::HostPath() {
    return ProgramFolderPath("quillo_pagehost");
}

bool PageHostClient::EverStarted() {
    return g_everStarted;
}

std::uint32_t PageHostClient::Register(HostedBrowserView* view) {
    const std::uint32_t id = nextView_++;
    views_[id] = view;
    return id;
}

void PageHostClient::Unregister(std::uint32_t view) {
    Close(view);
    views_.erase(view);
}

qint64 PageHostClient::HostProcessId() const {
    return process_ && process_->state() != QProcess::NotRunning ? process_->processId() : 0;
}

bool PageHostClient::Open(std::uint32_t view, const Message& open) {
    if (!channel_ && !StartHost()) {
        return false;
    }
    open_.insert(view);
    Send(open);
    return true;
}

void PageHostClient::Close(std::uint32_t view) {
    if (open_.erase(view) == 0) {
        return;
    }
    Send(Message{MessageType::e_close, view});
    // Later in this turn of the event loop: a window hidden and shown again at once (a move between
    // screens, a dialog made modal) keeps its host.
    QTimer::singleShot(0, this, [this] {
        if (open_.empty()) {
            StopHost();
        }
    });
}

void PageHostClient::Send(const Message& message) {
    if (channel_) {
        const std::string frame = pagehost::EncodeFrame(message);
        channel_->write(frame.data(), static_cast<qint64>(frame.size()));
    }
}

bool PageHostClient::StartHost() {
    const std::string path = HostPath();
    if (!QFileInfo(QString::fromStdString(path)).isExecutable()) {
        LogError(kTag, path + " is missing: the pages cannot show");
        return false;
    }
    int ends[2];
    // Close-on-exec both: no other child inherits the channel, or the host would not see it close.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        LogError(kTag, "no socket pair for the page host");
        return false;
    }
    auto* process = new QProcess(this);
    process->setProgram(QString::fromStdString(path));
    process->setArguments({QStringLiteral("--channel-fd"), QString::number(kHostChannelFd)});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    const int hostEnd = ends[1];
    process->setChildProcessModifier([hostEnd] {
        if (hostEnd == kHostChannelFd) {
            fcntl(hostEnd, F_SETFD, 0);
        } else {
            dup2(hostEnd, kHostChannelFd);
        }
    });
    process->start();
    close(hostEnd);
    if (!process->waitForStarted(10000)) {
        LogError(kTag, "the page host did not start: " + process->errorString().toStdString());
        close(ends[0]);
        delete process;
        return false;
    }
    auto* channel = new QLocalSocket(this);
    if (!channel->setSocketDescriptor(ends[0])) {
        LogError(kTag, "the page host's channel cannot be read");
        close(ends[0]);
        delete channel;
        Retire(process);
        return false;
    }
    g_everStarted = true;
    process_ = process;
    channel_ = channel;
    reader_ = pagehost::FrameReader(pagehost::Sender::e_host);
    connect(channel, &QLocalSocket::readyRead, this, &PageHostClient::OnReadable);
    connect(channel, &QLocalSocket::disconnected, this, [this] { Lost("the page host closed its channel"); });
    connect(process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        Lost(status == QProcess::CrashExit ? "the page host crashed"
                                           : "the page host ended with status " + std::to_string(code));
    });
    LogInfo(kTag, "started the page host, process " + std::to_string(process->processId()));
    if (BrowserSandboxMustBeOff(geteuid())) {
        // The host turns it off itself (see there).
        LogInfo(kTag, "running as root: the embedded browser's sandbox is off");
    }
    return true;
}

void PageHostClient::StopHost() {
    if (!channel_) {
        return;
    }
    LogInfo(kTag, "no page shows: the page host is let go");
    channel_->disconnect(this);
    channel_->abort();
    channel_->deleteLater();
    channel_ = nullptr;
    Retire(process_);
    process_ = nullptr;
}

void PageHostClient::Lost(const std::string& why) {
    if (!channel_) {
        return;
    }
    LogError(kTag, why + "; the pages it showed are unavailable");
    channel_->disconnect(this);
    channel_->abort();
    channel_->deleteLater();
    channel_ = nullptr;
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
    }
    Retire(process_);
    process_ = nullptr;
    const std::set<std::uint32_t> shown = std::move(open_);
    open_.clear();
    for (std::uint32_t view : shown) {
        if (const auto found = views_.find(view); found != views_.end()) {
            found->second->HostLost();
        }
    }
}

void PageHostClient::OnReadable() {
    char chunk[64 * 1024];
    while (channel_) {
        const qint64 got = channel_->read(chunk, sizeof chunk);
        if (got <= 0) {
            return;
        }
        reader_.Append(chunk, static_cast<std::size_t>(got));
        Message message;
        pagehost::FrameReader::Result result;
        while ((result = reader_.Next(message)) == pagehost::FrameReader::Result::e_message) {
            Deliver(message);
            if (!channel_) {
                return;
            }
        }
        if (result == pagehost::FrameReader::Result::e_fault) {
            Lost("the page host sent " + reader_.Fault());
            return;
        }
    }
}

void PageHostClient::Deliver(const Message& message) {
    // Only to a view that is on the host now; anything for another is stale or made up.
    const auto found = views_.find(message.view);
    if (found == views_.end() || open_.count(message.view) == 0) {
        return;
    }
    HostedBrowserView& view = *found->second;
    switch (message.type) {
        case MessageType::e_opened: {
            // Taken in, a window goes with the page: only one the host itself made.
            std::string why;
            switch (OwnershipOfWindow(message.number, HostProcessId(), why)) {
                case WindowOwnership::e_of_process:
                    view.HostOpened(message.number);
                    return;
                case WindowOwnership::e_gone:
                    // Made anew already: the host announces the new one next.
                    return;
                case WindowOwnership::e_not_of_process:
                    Lost("the page host offered a window not its own: " + why);
                    return;
            }
            return;
        }
        case MessageType::e_load_finished:
            view.HostLoadFinished(message.number == 1);
            return;
        case MessageType::e_answer:
            view.HostAnswer(message.request, message.text);
            return;
        case MessageType::e_open_outside:
            view.HostOpenOutside(message.text);
            return;
        default:
            return;
    }
}
