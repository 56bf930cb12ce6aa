// The dialog in which a contact is entered (add mode) or changed (modify mode). It only edits a
// ContactRecord and names the chosen group; the caller sends the request.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <string>

#include "phonebook/model/ContactGroupModel.h"
#include "ui/CExDialog.h"
#include "ui/CGdipButton.h"

class NewContactDlg : public CExDialog {
public:
    static constexpr UINT kTemplateId = 185;
    enum Mode { kAdd = 0, kModify = 1 };
    // Longest texts the boxes take (characters).
    static constexpr int kMaxName = 32;
    static constexpr int kMaxNumber = 32;
    static constexpr int kMaxEmail = 64;

    // Add mode: the group names come from book; modify mode edits *record in place.
    NewContactDlg(const ContactGroupModel& book, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    int mode = kAdd;
    std::string initialGroupName;
    std::string initialNumber;
    ContactRecord* record = nullptr;           // modify mode: the caller's record
    std::unique_ptr<ContactRecord> newRecord;  // add mode, after OK
    ContactGroupItem* chosenGroup = nullptr;   // after OK, when the group box names a group

    QLineEdit& NameBox() { return *name_; }
    QLineEdit& NumberBox() { return *number_; }
    QLineEdit& EmailBox() { return *email_; }
    QComboBox& GroupBox() { return *group_; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void PlaceOverOwner();

    const ContactGroupModel& book_;
    QLineEdit* name_;
    QLineEdit* number_;
    QLineEdit* email_;
    QComboBox* group_;
    QLabel* groupLabel_;
    CGdipButton* close_;
};
