// What the dial panel needs from windows that other folders build (the phone book, its contact
// dialog, the recharge dialog, the weather dialog, the community page). The dial service holds
// one; each folder sets its entries once at start-up on the UI thread; an entry not set does
// nothing (the number counts as not in the phone book).
#pragma once

#include <functional>
#include <string>

struct DialPanelHooks {
    // True when the number equals the phone of some contact of some group (exact text).
    std::function<bool(const std::string& number)> isNumberInPhoneBook;
    // The contact dialog with the number filled in; the phone book queues the new contact.
    std::function<void(const std::string& number)> addContact;
    std::function<void()> openRecharge;
    std::function<void()> showWeatherDialog;
    std::function<void(bool show)> showCommunityPage;
};
