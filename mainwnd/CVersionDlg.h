// The update prompt: a forced or recommended release with its version and description, or, when
// asked from the menu, the notice that the program is up to date. The caller acts on the answer.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>

#include "ui/CExDialog.h"
#include "ui/CGdipButton.h"

class CVersionDlg : public CExDialog {
public:
    explicit CVersionDlg(QWidget* parent = nullptr);

    // Set before DoModal.
    std::string version;
    std::string description;
    bool forced = false;
    bool updateAvailable = false;

    BOOL OnInitDialog() override;

    std::string MessageText() const { return message_->text().toStdString(); }
    std::string DescriptionText() const { return descriptionEdit_->toPlainText().toStdString(); }
    bool IsOkShown() const { return okButton_->isVisibleTo(this); }
    std::string CancelText() const { return cancelButton_->text().toStdString(); }

    // "\@" in a description stands for a line break.
    static std::string ExpandLineBreaks(const std::string& text);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CGdipButton closeButton_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    QLabel* ownVersion_;
    QLabel* offeredCaption_;
    QLabel* offeredVersion_;
    QLabel* message_;
    QLabel* descriptionCaption_;
    QPlainTextEdit* descriptionEdit_;
};
