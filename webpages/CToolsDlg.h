// The tools page: the tools tab and the web-channel tabs of the main window's tab strip show their
// pages in it. Every time the page becomes visible it loads its address again, so selecting a tab
// always reloads. The browser is made the first time the page is shown.
#pragma once

#include <memory>
#include <string>

#include "ui/CBitmapDialog.h"
#include "ui/CPngButton.h"
#include "webpages/BrowserView.h"
#include "webpages/UnavailableNotice.h"

class CToolsDlg : public CBitmapDialog {
public:
    // siteBase: "http://host:port" of the service's web site; the tools tab's path is put under it.
    explicit CToolsDlg(std::string siteBase, QWidget* parent = nullptr);
    ~CToolsDlg() override;

    BOOL OnInitDialog() override;

    // Keeps the address and loads it when the browser exists.
    void NavigateTo(const std::string& address);
    const std::string& Address() const { return address_; }
    BrowserView* Browser() const { return browser_.get(); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Load();
    QRect BrowserRect() const;

    std::string siteBase_;
    std::unique_ptr<BrowserView> browser_;
    std::string address_;
    // The page shows in a window of its own beside the main window: it needs a way to close.
    CPngButton closeButton_;
    UnavailableNotice unavailable_;
};
