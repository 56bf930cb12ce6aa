// The profile dialog: a friend's profile read-only (好友详细资料) or the own one editable
// (我的个人资料). A friend's stored profile is never changed by showing it; the own one is
// written back only on OK, after the nickname check.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "im/session/IMContact.h"
#include "im/session/RegionTable.h"
#include "ui/CExDialog.h"
#include "ui/CPngButton.h"

class CIMUserInfo : public CExDialog {
public:
    explicit CIMUserInfo(QWidget* parent = nullptr);

    // Set before the dialog runs.
    IMContact* profile = nullptr;
    bool readOnly = true;
    // Runs the portrait chooser from a preset; the chosen number, or nothing when cancelled.
    std::function<std::optional<int>(int preset)> choosePortrait;

    BOOL OnInitDialog() override;
    void Fill();
    // The portrait shown: a number of 0 or less shows the first portrait. Written to the profile
    // only when it is the own one.
    void SetPortrait(int number);
    void OnOK() override;
    void OnPortraitClicked();
    int PortraitShown() const { return portraitShown_; }

    QLineEdit imNumber_, fullName_, nickname_, telephone_, email_;
    QComboBox sex_, age_, province_, city_;
    QLineEdit sexText_, ageText_, provinceText_, cityText_;
    QPushButton refresh_;
    CPngButton portrait_;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnProvinceChanged(int index);

    RegionTable regions_;
    CPngButton close_;
    int portraitShown_ = 0;
};

// Runs the profile dialog modally: true when the own (editable) profile ended with OK.
bool RunUserInfo(IMContact& contact, bool editable, QWidget* parent);
