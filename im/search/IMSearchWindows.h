// The user search: the form and the result dialog, created on first use; the IM service's search
// view, which hands them the search replies.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/im/IMService.h"
#include "im/search/CIMSearchResultDlg.h"
#include "im/search/CIMSearchRoster.h"

class IMSearchWindows : public IMSearchView {
public:
    struct Hooks {
        std::function<bool()> loggedIn;
        std::function<void(const IMSearchCriteria&)> search;
        std::function<void(const std::string& imNumber)> addFriend;
        std::function<void(const std::string& imNumber)> sendMessage;
    };
    explicit IMSearchWindows(Hooks hooks, QWidget* parent = nullptr);
    ~IMSearchWindows() override;

    // The search form, shown and brought forward.
    void ShowSearch() override;
    // A search reply: results show in the result dialog (refilled when it is open already), an
    // error says so on the form. Other events are not for the search.
    void OnSearchReply(const IMEvent& event) override;

    CIMSearchRoster& Form();
    CIMSearchResultDlg& Results();

private:
    Hooks hooks_;
    QWidget* parent_;
    std::unique_ptr<CIMSearchRoster> form_;
    std::unique_ptr<CIMSearchResultDlg> results_;
};
