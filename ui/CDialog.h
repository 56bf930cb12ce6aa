// The dialog base: a template id, controls found by id, dialog units, modal and modeless runs.
//
// A derived dialog builds its controls (its "template") in its constructor or in OnInitDialog,
// placing them with MapDialogRect; OnInitDialog runs once, before the dialog is first shown by
// DoModal or Create. Enter runs OnOK and Escape or the window's close runs OnCancel, both
// virtual so that a window can refuse them (the main window overrides them with empty bodies).
#pragma once

#include <QDialog>

#include "ui/CWnd.h"

class CDialog : public CWndImpl<QDialog> {
public:
    explicit CDialog(UINT templateId, QWidget* parent = nullptr);
    ~CDialog() override;

    UINT GetTemplateId() const { return templateId_; }

    // Runs the dialog modally; returns the value given to EndDialog.
    INT_PTR DoModal();
    // Modeless: initialises (once) and shows the dialog. A non-null parent makes it a child window
    // (a page placed inside that parent) instead of a top-level one.
    BOOL Create(CWnd* parent = nullptr, bool child = false);
    // Runs OnInitDialog once, without showing the dialog (a window placed before it shows).
    void EnsureInitialised();
    void EndDialog(int result);
    bool IsModalRun() const { return modalRun_; }

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    CWnd* GetDlgItem(int id) const;
    template <class T>
    T* GetDlgItemAs(int id) const {
        return dynamic_cast<T*>(GetDlgItem(id));
    }

    // Dialog units to pixels, with the base units of the dialog font: x * baseX / 4, y * baseY / 8
    // (rounded to nearest). The default base units (6, 12) are those of the 9-point "宋体" font.
    QRect MapDialogRect(const QRect& dialogUnits) const;
    QPoint MapDialogPoint(const QPoint& dialogUnits) const;
    void SetDialogBaseUnits(int baseX, int baseY);

protected:
    void accept() override;
    void reject() override;
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    UINT templateId_;
    int baseX_ = 6;
    int baseY_ = 12;
    bool initialised_ = false;
    bool modalRun_ = false;
    bool ending_ = false;
};
