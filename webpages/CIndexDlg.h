// The community page: a small window that shows the user's page of the service's community site.
// The main window gives it the account, city and weather text when the weather arrives, and
// shows it later; every showing loads the page again. The browser is made on the first showing.
#pragma once

#include <memory>
#include <string>

#include "ui/CExDialog.h"
#include "ui/CPngButton.h"
#include "webpages/BrowserView.h"
#include "webpages/UnavailableNotice.h"

class CIndexDlg : public CExDialog {
public:
    // siteBase: "http://host:port" of the service's web site.
    explicit CIndexDlg(std::string siteBase, QWidget* parent = nullptr);
    ~CIndexDlg() override;

    BOOL OnInitDialog() override;

    // Builds the page address from the three texts; does not load it.
    void SetPageUrl(const std::string& account, const std::string& text1, const std::string& text2);
    const std::string& PageUrl() const { return pageUrl_; }
    BrowserView* Browser() const { return browser_.get(); }
    // Asked for while it shows: a page without its page (the browser ended under it) loads again;
    // one that shows its page stays as it is.
    void ShowAgain();

protected:
    void showEvent(QShowEvent* event) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnShowWindow();

    std::string siteBase_;
    CPngButton closeButton_, minimiseButton_;
    std::unique_ptr<BrowserView> browser_;
    std::string pageUrl_;
    UnavailableNotice unavailable_;
};
