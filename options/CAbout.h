// The about box: the version, a link to the service's web site, the notices of rights and the
// user agreement (program resource TXT 224) in a box that scrolls but cannot be edited.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>

#include "ui/CExDialog.h"
#include "ui/CGdipButton.h"
#include "ui/CLabel.h"

class CAbout : public CExDialog {
public:
    // siteBase: "http://host:port" of the service's web site (the account service's SiteBase).
    explicit CAbout(std::string siteBase, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;

    std::string VersionText() const { return version_->text().toStdString(); }
    std::string LinkText() const { return link_.GetWindowText(); }
    std::string AgreementText() const { return agreementBox_->toPlainText().toStdString(); }
    QPlainTextEdit& AgreementBox() { return *agreementBox_; }
    // The page the link opens: the service's home page.
    std::string SiteUrl() const { return siteBase_ + "/"; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    std::string siteBase_;
    std::string agreement_;
    CLabel link_;
    QPlainTextEdit* agreementBox_;
    CGdipButton closeButton_;
    CGdipButton pictureButton_;
    QLabel* version_;
    QLabel* rights_;
};
