// The wizard of the QQ-mail import: how to export the contacts from QQ mail, a link to the mail
// site, and "浏览..." to choose the exported file. Only the chosen path is used (text typed into
// the path box is not).
#pragma once

#include <QLineEdit>
#include <string>

#include "ui/CExDialog.h"
#include "ui/CGdipButton.h"
#include "ui/CLabel.h"

class CImportQQContact : public CExDialog {
public:
    static constexpr UINT kTemplateId = 234;
    enum { kLinkId = 1131, kBrowseId = 1129, kPathId = 1029, kCloseId = 1004 };

    explicit CImportQQContact(QWidget* parent = nullptr);

    // The file chosen with "浏览..."; empty when none was chosen.
    const std::string& GetFilePath() const { return path_; }
    void Browse();
    CLabel& Link() { return *link_; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    std::string path_;
    CLabel* link_;
    QLineEdit* pathBox_;
    CGdipButton* close_;
};
