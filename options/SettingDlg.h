// The options dialog: the call mode (direct call or call-back by the service), start at logon
// and the offer to add a dialed number to the phone book. The two check boxes go into the
// settings (and the autostart entry) on OK; the call mode goes back to the caller.
#pragma once

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <string>

#include "app/PreferenceSetting.h"
#include "ui/CExDialog.h"
#include "ui/CGdipButton.h"

class SettingDlg : public CExDialog {
public:
    // callMode: 0 direct call, 1 call-back. The settings must outlive the dialog.
    SettingDlg(int callMode, PreferenceSetting& settings, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    // After DoModal returned IDOK: the chosen call mode.
    int CallMode() const { return callMode_; }

    QRadioButton& DirectCallRadio() { return *directCall_; }
    QRadioButton& CallBackRadio() { return *callBack_; }
    QCheckBox& AutoRunCheck() { return *autoRunCheck_; }
    QCheckBox& AutoAddCheck() { return *autoAddCheck_; }

    // Writes the start-at-logon entry with the quoted program path, or removes it. A failure of
    // the store is logged and otherwise ignored.
    static void SetRunAtLogon(bool remove, const std::string& programPath = ProgramPath());
    // The program's full path as the entry starts it: the installed launcher, or the program.
    static std::string ProgramPath();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CGdipButton closeButton_;
    int callMode_;
    bool autoRun_ = false;
    bool autoAdd_ = false;
    PreferenceSetting& settings_;
    QRadioButton* directCall_;
    QRadioButton* callBack_;
    QCheckBox* autoRunCheck_;
    QCheckBox* autoAddCheck_;
};
