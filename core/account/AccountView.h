// What the account service tells the windows, always on the UI thread, with the web reply already
// read into a plain value. A window implements the calls it shows and ignores the rest.
#pragma once

#include <string>
#include <vector>

#include "core/account/BalanceText.h"
#include "core/account/WeatherBriefing.h"
#include "web/WebAnswer.h"
#include "web/WebRecords.h"

// The account windows: the SMS page, the recharge dialog and the account and weather pop-ups.
class AccountView {
public:
    enum class Places { Provinces, Cities };

    virtual ~AccountView() = default;
    // A balance reply that succeeded.
    virtual void OnBalance(const balance::Reading& balance) {}
    // Whether the balance shown may leave out an SMS or a recharge whose result is unknown: true
    // from that answer until a balance asked once it can no longer be pending has come (also told
    // to a view added meanwhile). The windows mark the amount with balance::kUnconfirmedMark.
    virtual void OnBalanceUnconfirmed(bool unconfirmed) {}
    // The card channels of a card-list reply, in reply order.
    virtual void OnRechargeChannels(const std::vector<RechargeChannelRecord>& channels) {}
    // The answer to this view's own card recharge.
    virtual void OnRechargeDone(WebResult result) {}
    // An SMS was sent and waits for its answer (true), or waits no more (false).
    virtual void OnSmsWaiting(bool waiting) {}
    // The answer to the SMS: when refused, the back end's reason (bounded).
    virtual void OnSmsSent(WebResult result, const std::string& errorText) {}
    // A three-day briefing that succeeded.
    virtual void OnWeather(const weather::Briefing& briefing) {}
    // The province or city names of a weather places reply that succeeded.
    virtual void OnPlaces(Places kind, const std::vector<std::string>& names) {}
};

// The main window's side of the balance: the box the user asked for and the low-balance notice.
class AccountFrameView {
public:
    virtual ~AccountFrameView() = default;
    // The main window is up after the login (the notice waits for it).
    virtual bool IsLoggedIn() const = 0;
    virtual void ShowBalanceBox(const std::string& text) = 0;
    // The dial panel's low-balance offer and the notice over the main window's notice area.
    virtual void ShowLowBalanceNotice() = 0;
    // The balance is no longer low (a recharge): the notice and the offer go.
    virtual void HideLowBalanceNotice() = 0;
};
