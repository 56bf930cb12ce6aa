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
    explicit CAbout(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;

    std::string VersionText() const { return version_->text().toStdString(); }
    std::string LinkText() const { return link_.GetWindowText(); }
    std::string AgreementText() const { return agreementBox_->toPlainText().toStdString(); }
    QPlainTextEdit& AgreementBox() { return *agreementBox_; }
    // The page the link opens: the service's home page.
    static std::string SiteUrl();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    std::string agreement_;
    CLabel link_;
    QPlainTextEdit* agreementBox_;
    CGdipButton closeButton_;
    CGdipButton pictureButton_;
    QLabel* version_;
    QLabel* rights_;
};
