// The plain controls of the login and update dialogs: a single-line edit and a check box with a
// control id, reporting clicks and focus changes to their parent as window messages.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <string>

#include "ui/CWnd.h"

class CEdit : public CWndImpl<QLineEdit> {
public:
    explicit CEdit(QWidget* parent = nullptr) : CWndImpl<QLineEdit>(parent) {}
    std::string GetText() const { return text().toStdString(); }
    void SetText(const std::string& value) { setText(QString::fromStdString(value)); }
};

class CCheckBox : public CWndImpl<QCheckBox> {
public:
    explicit CCheckBox(QWidget* parent = nullptr);
    bool GetCheck() const { return isChecked(); }
    void SetCheck(bool checked) { setChecked(checked); }
};
