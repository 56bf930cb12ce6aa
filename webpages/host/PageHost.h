// The page host's side of the channel: a window with a browser in it for each page the program
// shows, reparented by the program into its page window. The host ends when the program closes
// the channel (no page shows any more) or goes away, and on the first frame it cannot trust.
#pragma once

#include <QLocalSocket>
#include <QObject>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>

#include "webpages/BrowserView.h"
#include "webpages/PageHostProtocol.h"

class PageHost : public QObject {
public:
    // channelFd: this process's end of the socket pair the program made.
    bool Start(int channelFd);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Page {
        std::unique_ptr<QWidget> frame;
        std::unique_ptr<BrowserView> browser;
        // The X window the program was last told of.
        std::uint64_t announced = 0;
    };

    void OnReadable();
    void Handle(const pagehost::Message& message);
    void Open(const pagehost::Message& message);
    void Close(std::uint32_t view);
    // Tells the program the page's window, when it is another than it was told.
    void Announce(std::uint32_t view, Page& page);
    void Send(const pagehost::Message& message);
    void Stop(const char* why);
    Page* Find(std::uint32_t view);

    QLocalSocket channel_;
    pagehost::FrameReader reader_{pagehost::Sender::e_program};
    std::map<std::uint32_t, Page> pages_;
};
