// The sign-up page in an embedded browser, opened modally from the login dialog. A page whose
// body says "result=success" is kept for the caller, and the dialog closes itself 5 seconds after
// that page finished loading, so the user can read the confirmation first.
//
//   browsing --success page loaded--> success seen (timer 101; a later success page replaces the
//   kept one and restarts it) --timer or close button--> closed
#pragma once

#include <memory>
#include <string>

#include "ui/CExDialog.h"
#include "ui/CGdipButton.h"
#include "webpages/BrowserView.h"
#include "webpages/UnavailableNotice.h"

class WebRegDlg : public CExDialog {
public:
    static constexpr UINT_PTR kCloseTimer = 101;
    static constexpr UINT kCloseDelayMs = 5000;

    // siteBase: "http://host:port" of the service's web site.
    explicit WebRegDlg(std::string siteBase, QWidget* parent = nullptr);
    ~WebRegDlg() override;

    BOOL OnInitDialog() override;

    // The body of the page that reported success; empty when none did.
    const std::string& ResultPage() const { return resultPage_; }
    std::string PageUrl() const;
    BrowserView* Browser() const { return browser_.get(); }

protected:
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnDocumentComplete(bool ok);

    std::string siteBase_;
    std::unique_ptr<BrowserView> browser_;
    std::string resultPage_;
    CGdipButton closeButton_;
    UnavailableNotice unavailable_;
};

// Runs the sign-up page of the site at `siteBase` (the account service's SiteBase) modally over
// `parent` and returns what the page that reported success showed (empty when the user closed it
// before).
std::string RunWebRegistration(const std::string& siteBase, QWidget* parent);
