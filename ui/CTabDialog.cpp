// Page layout and selection of CTabDialog.
#include "ui/CTabDialog.h"

// Shows one page dialog at a time at pageRect; pages are keyed by index 0..pageCount-1 and
// currentPage records the one on show. A page is chosen either through SelectPage or through a
// selector button's command arriving in OnCommand.
CTabDialog::CTabDialog(QWidget* parent) : CBitmapDialog(136, parent) {}

void CTabDialog::LayoutPages() {
    for (int i = 0; i < pageCount; ++i) {
        auto it = pages.find(i);
        if (it == pages.end() || it->second == nullptr) {
            // Layout stops at the first gap, so pages after a missing index keep their old
            // geometry.
            break;
        }
        it->second->setGeometry(pageRect);
        if (i == 0) {
            // Only page 0 is shown; other pages keep their visibility, and currentPage is left as
            // it was.
            it->second->show();
        }
    }
}

void CTabDialog::HideAllPages() {
    for (int i = 0; i < pageCount; ++i) {
        auto it = pages.find(i);
        if (it != pages.end() && it->second != nullptr) {
            it->second->hide();
        }
    }
}

BOOL CTabDialog::SelectPage(int index) {
    if (index > pageCount - 1) {
        return FALSE;
    }
    // The current index returns TRUE before the lookup, even when its entry is missing.
    if (index == currentPage) {
        return TRUE;
    }
    auto it = pages.find(index);
    if (it == pages.end() || it->second == nullptr) {
        return FALSE;
    }
    HideAllPages();
    it->second->show();
    currentPage = index;
    return TRUE;
}

BOOL CTabDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Code 0 is matched by the sender's handle in lParam against each selector button.
    if (HIWORD(wParam) == 0) {
        for (int i = 0; i < pageCount; ++i) {
            auto button = buttons.find(i);
            if (button == buttons.end() || button->second == nullptr ||
                HwndToLParam(button->second->GetSafeHwnd()) != lParam) {
                continue;
            }
            // A click on the current page's button changes nothing.
            if (i == currentPage) {
                break;
            }
            auto page = pages.find(i);
            if (page == pages.end() || page->second == nullptr) {
                continue;
            }
            HideAllPages();
            page->second->show();
            currentPage = i;
            break;
        }
    }
    // Every command reaches OnTabCommand, whether or not it switched a page.
    return OnTabCommand(wParam, lParam);
}
