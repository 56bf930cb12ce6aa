// The user search form (nickname, name, age, sex, province, city, e-mail): it builds the
// criteria and sends the search; the answer comes back later to the result dialog. The page
// it asks for belongs to the form and the result dialog moves it.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <functional>

#include "im/search/SearchForm.h"
#include "im/session/RegionTable.h"
#include "ui/CBitmapDialog.h"
#include "ui/CPngButton.h"

class CIMSearchRoster : public CBitmapDialog {
public:
    struct Hooks {
        std::function<bool()> loggedIn;
        std::function<void(const IMSearchCriteria&)> search;
    };
    explicit CIMSearchRoster(Hooks hooks, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    // 查找: from page 0.
    void OnFind();
    void DoSearch();
    // No result for the last search: said on the form itself (never a box from a reply).
    void ShowNoResult();
    // The lists back to their first entries and the edits empty (each time the form shows).
    void ResetForm();
    void OnProvinceChanged(int index);

    int page = 0;
    const IMSearchCriteria& Criteria() const { return criteria_; }
    QLineEdit nick_, name_, email_;
    QComboBox age_, sex_, province_, city_;
    QLabel status_;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Hooks hooks_;
    RegionTable regions_;
    IMSearchCriteria criteria_;
    CPngButton minimise_, close_;
};
