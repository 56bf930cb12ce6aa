// The main window's base: page dialogs shown one at a time in one place, switched by their
// selector buttons (a click on a page's button shows that page and hides the others).
#pragma once

#include <QRect>
#include <map>

#include "ui/CBitmapDialog.h"

class CTabDialog : public CBitmapDialog {
public:
    explicit CTabDialog(QWidget* parent = nullptr);

    // Moves every page to pageRect (stopping at the first missing index) and shows page 0.
    void LayoutPages();
    void HideAllPages();
    // FALSE beyond the last page or without a page; TRUE (unchanged) for the current page.
    BOOL SelectPage(int index);
    int CurrentPage() const { return currentPage; }

    QRect pageRect;
    int pageCount = 0;
    int currentPage = 0;
    std::map<int, CDialog*> pages;  // not owned
    std::map<int, CWnd*> buttons;   // not owned

protected:
    // Page switching by selector button, then the derived window's own command handling
    // (OnTabCommand) for every command.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    virtual BOOL OnTabCommand(WPARAM wParam, LPARAM lParam) { return FALSE; }
};
