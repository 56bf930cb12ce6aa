// The main window's entry to its web pages: the tools page (tools and web-channel tabs) and the
// community page. Both windows are made when first needed, and their browsers when first shown,
// so nothing of the browser exists before the user asks for a page.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "webpages/CIndexDlg.h"
#include "webpages/CToolsDlg.h"

class WebPageWindows {
public:
    // siteBase: "http://host:port" of the service's web site, read when a window is made.
    // anchor: the main window; the tools page opens beside it.
    WebPageWindows(std::function<std::string()> siteBase, QWidget* anchor);
    ~WebPageWindows();

    // How the tools page is shown beside the main window (docked, kept on the screen); without
    // it the page goes beside the anchor on its own.
    void SetDocking(std::function<void(QWidget&)> showDocked) { showDocked_ = std::move(showDocked); }

    // The tab strip's side: the address first, then the page is shown.
    void OpenToolsUrl(const std::string& url);
    void ShowToolsPage(bool show);

    // The address parameters of the community page (the weather reply), and its showing (the
    // timer after the first registration, the dial box's "show"/"hide").
    void SetCommunityPageUrl(const std::string& account, const std::string& city, const std::string& weather);
    // `asked`: the user asked for it now (the dial box); otherwise (the timer) it shows without
    // taking the keyboard.
    void ShowCommunityPage(bool show, bool asked = true);

    // Null until made.
    CToolsDlg* ToolsPage() const { return tools_.get(); }
    CIndexDlg* CommunityPage() const { return community_.get(); }

private:
    CToolsDlg& Tools();
    CIndexDlg& Community();

    std::function<std::string()> siteBase_;
    QWidget* anchor_;
    std::function<void(QWidget&)> showDocked_;
    std::unique_ptr<CToolsDlg> tools_;
    std::unique_ptr<CIndexDlg> community_;
};

// True for a web-channel address the tab strip may use (http or https only).
bool IsUsableChannelUrl(const std::string& url);
