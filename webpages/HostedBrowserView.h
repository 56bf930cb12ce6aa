// The browser view the program uses: the page itself runs in the page host (a process of its own,
// see PageHostClient), whose window is taken into this view's widget. The page lives on the host
// only while the widget shows; hidden, it goes, and shown again it loads the last address anew, so
// a program without a page on the screen holds no engine at all.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <string>

#include "webpages/BrowserView.h"

class HostedBrowserView : public BrowserView {
public:
    HostedBrowserView(QWidget* parent, const BrowserPolicy& policy);
    ~HostedBrowserView() override;

    QWidget* Widget() override { return area_; }
    bool Navigate(const std::string& url) override;
    void ReadBodyHtml(std::function<void(const std::string& html)> done) override;

    // Runs a script among the page's own and hands its result as text to `done` (empty when no page
    // shows). Tests drive pages with it; the windows do not.
    void RunScript(const std::string& script, std::function<void(const std::string& result)> done);

    // The page host's side, from PageHostClient.
    void HostOpened(std::uint64_t window);
    void HostLoadFinished(bool ok);
    void HostAnswer(std::uint32_t request, const std::string& text);
    void HostOpenOutside(const std::string& url);
    void HostLost();

private:
    class Area;

    void Shown();
    void Hidden();
    void Request(bool script, const std::string& text, std::function<void(const std::string&)> done);
    void DropWindow();
    void ForgetWindow();
    void AnswerAllEmpty();

    BrowserPolicy policy_;
    std::uint32_t id_ = 0;
    QPointer<QWidget> area_;
    QPointer<QWidget> container_;
    QPointer<QWindow> hostWindow_;
    // On the host now (shown, and the host took it).
    bool open_ = false;
    std::string lastUrl_;
    bool navigatePending_ = false;
    bool reloadOnShow_ = false;
    std::uint32_t nextRequest_ = 1;
    std::map<std::uint32_t, std::function<void(const std::string&)>> requests_;
};
