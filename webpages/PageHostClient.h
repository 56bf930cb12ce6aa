// The program's end of the page host: starts quillo_pagehost (beside the program) with one end of
// a socket pair when the first page view shows, passes the views' messages, and closes the
// channel when none shows any more, upon which the host ends. What the host sends is checked
// before it reaches a view: its frames against the protocol's bounds, its answers against the
// requests asked.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "webpages/PageHostProtocol.h"

class HostedBrowserView;
class QLocalSocket;
class QProcess;

class PageHostClient : public QObject {
public:
    static PageHostClient& Instance();
    ~PageHostClient() override;

    // The host program in the program folder.
    static std::string HostPath();

    std::uint32_t Register(HostedBrowserView* view);
    void Unregister(std::uint32_t view);
    // Puts the view on the host (started when it is not running); false when it cannot start.
    bool Open(std::uint32_t view, const pagehost::Message& open);
    // Takes the view off the host; with the last one the host is let go.
    void Close(std::uint32_t view);
    void Send(const pagehost::Message& message);

    // The running host's process id (0: none), for tests.
    qint64 HostProcessId() const;
    // True once a host was started in this run.
    static bool EverStarted();

private:
    PageHostClient() = default;
    bool StartHost();
    void StopHost();
    void OnReadable();
    void Deliver(const pagehost::Message& message);
    void Lost(const std::string& why);

    std::map<std::uint32_t, HostedBrowserView*> views_;
    std::set<std::uint32_t> open_;
    std::uint32_t nextView_ = 1;
    QPointer<QProcess> process_;
    QPointer<QLocalSocket> channel_;
    pagehost::FrameReader reader_{pagehost::Sender::e_host};
};
