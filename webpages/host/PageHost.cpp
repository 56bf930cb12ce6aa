// The page host's channel and windows.
#include "webpages/host/PageHost.h"

#include <xcb/xcb.h>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "webpages/browser/WebEngineBrowserView.h"

using pagehost::Message;
using pagehost::MessageType;

namespace {

// A window may be at most this large (wider or taller than any screen).
constexpr std::uint32_t kMaxSide = 16384;
// Pages one program may keep open at once: the program shows three kinds of page.
constexpr std::size_t kMaxPages = 16;

// Waits until the X server has done every request sent so far: the program may then act on the
// window at once (from its own connection, which X does not order with this one).
void SyncWithXServer() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace

bool PageHost::Start(int channelFd) {
    if (!channel_.setSocketDescriptor(channelFd)) {
        std::fprintf(stderr, "quillo_pagehost: no channel on descriptor %d\n", channelFd);
        return false;
    }
    // Every window's mouse and key presses, releases and new window ids (see eventFilter).
    qApp->installEventFilter(this);
    connect(&channel_, &QLocalSocket::readyRead, this, &PageHost::OnReadable);
    connect(&channel_, &QLocalSocket::disconnected, this, [this] { Stop(nullptr); });
    // Frames that came with the descriptor.
    QMetaObject::invokeMethod(this, &PageHost::OnReadable, Qt::QueuedConnection);
    return true;
}

void PageHost::Stop(const char* why) {
    if (why != nullptr) {
        std::fprintf(stderr, "quillo_pagehost: %s\n", why);
    }
    // Out of the map before they go: a window going sends events that look the pages up.
    auto pages = std::move(pages_);
    pages_.clear();
    pages.clear();
    QCoreApplication::exit(why != nullptr ? 1 : 0);
}

void PageHost::OnReadable() {
    char chunk[64 * 1024];
    for (;;) {
        const qint64 got = channel_.read(chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        reader_.Append(chunk, static_cast<std::size_t>(got));
        Message message;
        pagehost::FrameReader::Result result;
        while ((result = reader_.Next(message)) == pagehost::FrameReader::Result::e_message) {
            Handle(message);
        }
        if (result == pagehost::FrameReader::Result::e_fault) {
            Stop(("the program's channel: " + reader_.Fault()).c_str());
            return;
        }
    }
    if (channel_.state() != QLocalSocket::ConnectedState) {
        Stop(nullptr);
    }
}

void PageHost::Send(const Message& message) {
    const std::string frame = pagehost::EncodeFrame(message);
    channel_.write(frame.data(), static_cast<qint64>(frame.size()));
}

PageHost::Page* PageHost::Find(std::uint32_t view) {
    const auto found = pages_.find(view);
    return found == pages_.end() ? nullptr : &found->second;
}

void PageHost::Handle(const Message& message) {
    switch (message.type) {
        case MessageType::e_open:
            Open(message);
            return;
        case MessageType::e_close:
            Close(message.view);
            return;
        case MessageType::e_navigate:
            if (Page* page = Find(message.view)) {
                page->browser->Navigate(message.text);
            }
            return;
        case MessageType::e_read_body:
        case MessageType::e_run_script:
            if (Page* page = Find(message.view)) {
                const std::uint32_t view = message.view;
                const std::uint32_t request = message.request;
                auto answer = [this, view, request](const std::string& text) {
                    Message reply{MessageType::e_answer, view, request};
                    // What does not fit a frame is no answer.
                    reply.text = text.size() <= pagehost::kMaxTextBytes ? text : std::string();
                    Send(reply);
                };
                if (message.type == MessageType::e_read_body) {
                    page->browser->ReadBodyHtml(answer);
                } else {
                    RunPageScript(*page->browser, QString::fromStdString(message.text), answer);
                }
            }
            return;
        default:
            return;
    }
}

void PageHost::Close(std::uint32_t view) {
    const auto found = pages_.find(view);
    if (found == pages_.end()) {
        return;
    }
    // Out of the map before it goes: a window going sends events that look the pages up.
    Page page = std::move(found->second);
    pages_.erase(found);
}

void PageHost::Open(const Message& message) {
    Close(message.view);
    if (pages_.size() >= kMaxPages) {
        return;
    }
    Page& page = pages_[message.view];
    // A window of its own, kept away from the window manager and off the screen until the program
    // takes it into its page window.
    page.frame = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    auto* layout = new QVBoxLayout(page.frame.get());
    layout->setContentsMargins(0, 0, 0, 0);
    BrowserPolicy policy;
    policy.confineToFirstHost = (message.number & pagehost::kConfineToFirstHost) != 0;
    policy.scrollBars = (message.number & pagehost::kScrollBars) != 0;
    const std::uint32_t view = message.view;
    if ((message.number & pagehost::kOpenOutside) != 0) {
        policy.openOutside = [this, view](const std::string& url) {
            Message ask{MessageType::e_open_outside, view};
            ask.text = url;
            Send(ask);
        };
    }
    page.browser = CreateWebEngineBrowserView(page.frame.get(), policy);
    layout->addWidget(page.browser->Widget());
    page.browser->onLoadFinished = [this, view](bool ok) {
        Send(Message{MessageType::e_load_finished, view, 0, ok ? 1u : 0u});
    };
    const int width = static_cast<int>(std::clamp<std::uint32_t>(message.width, 1, kMaxSide));
    const int height = static_cast<int>(std::clamp<std::uint32_t>(message.height, 1, kMaxSide));
    page.frame->setGeometry(-width - 20000, -height - 20000, width, height);
    page.frame->show();
    Announce(view, page);
}

void PageHost::Announce(std::uint32_t view, Page& page) {
    const auto window = static_cast<std::uint64_t>(page.frame->winId());
    if (window == page.announced) {
        return;
    }
    page.announced = window;
    SyncWithXServer();
    Send(Message{MessageType::e_opened, view, 0, window});
}

bool PageHost::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A key held down repeats: still one press.
    const bool press = type == QEvent::MouseButtonPress ||
                       (type == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat());
    if (!press && type != QEvent::MouseButtonRelease && type != QEvent::WinIdChange) {
        return false;
    }
    for (auto& [view, page] : pages_) {
        if (type != QEvent::WinIdChange && event->spontaneous() && page.browser &&
            watched == page.frame->windowHandle()) {
            // The user's own input, from the X server to the page's window: nothing a page's script
            // does comes this way.
            NoteUserInput(*page.browser, press);
        }
        if (event->type() == QEvent::WinIdChange && watched == page.frame.get()) {
            // The engine makes the window anew once it draws (its surface is another kind): the
            // program takes the new one, after this change is done.
            QTimer::singleShot(0, this, [this, id = view] {
                if (Page* changed = Find(id)) {
                    Announce(id, *changed);
                }
            });
            break;
        }
        if (event->type() == QEvent::MouseButtonPress && watched == page.frame->windowHandle() &&
            !page.frame->isActiveWindow()) {
            // Inside the program's window no window manager gives the page the keyboard: a click
            // takes it, as a click into a text box would.
            page.frame->activateWindow();
            break;
        }
    }
    return false;
}
