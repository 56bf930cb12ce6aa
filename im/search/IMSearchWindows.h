// The user search as the main window holds it: the form and the result dialog, created on first
// use, and the search replies of the XMPP session handed to them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "im/search/CIMSearchResultDlg.h"
#include "im/search/CIMSearchRoster.h"
#include "im/session/IMEvent.h"

class IMSearchWindows {
public:
    struct Hooks {
        std::function<bool()> loggedIn;
        std::function<void(const IMSearchCriteria&)> search;
        std::function<void(const std::string& imNumber)> addFriend;
        std::function<void(const std::string& imNumber)> sendMessage;
    };
    explicit IMSearchWindows(Hooks hooks, QWidget* parent = nullptr);
    ~IMSearchWindows();

    // The search form, shown and brought forward.
    void ShowSearch();
    // A search reply: results show in the result dialog (refilled when it is open already), an
    // error says so on the form. Other events are not for the search.
    void OnIMEvent(const IMEvent& event);

    CIMSearchRoster& Form();
    CIMSearchResultDlg& Results();

private:
    Hooks hooks_;
    QWidget* parent_;
    std::unique_ptr<CIMSearchRoster> form_;
    std::unique_ptr<CIMSearchResultDlg> results_;
};
