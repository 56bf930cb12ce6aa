// The account service: balance, recharge, SMS, weather, the user's level and the service's web
// pages. The account windows ask it; the web client answers it.
//
// The service is the web client's receiver for these replies (CMsgReceiver::OnTrigger on the web
// worker). It reads each reply there once, into a plain value (balance::Reading, the channels, a
// weather::Briefing, the place names, the SMS result), and posts that value through the core's
// mailbox; on the UI thread it applies its own policy (the balance box, the low-balance notice)
// and hands the value to the attached views.
//
//   web worker:  OnTrigger --read once--> Post(value) ....> UI thread: policy, then every view
//   recharge:    RechargeWithCard/Channel on a thread of its own --Post(ok)--> the asking view
//
// A balance after an SMS or a recharge whose result is unknown is unconfirmed. The back end
// that let it pass the request deadline may still carry it out: the client gave the exchange up
// and closed its connection, but a back end that stopped reading finds the request waiting when
// it goes on (closing does not take back bytes already sent), and serves what piled up in any
// order, the balance asked right after perhaps first. No answer can tell when that is over, so
// the windows mark every balance unconfirmed from the unknown answer on, and only a balance asked
// a full request deadline after the back end was last seen answering confirms it: by then the
// back end has been serving again for as long as the client ever waits for one request.
//
//   silence (an unknown SMS or recharge, or a balance query without an answer): unconfirmed; the
//     settle timer (a request deadline) starts again, and nothing asked before confirms
//   the first balance answer after it: the back end serves again; the settle timer starts again
//   the settle timer: a balance query, one at a time (the timer repeats: a lost or refused one
//     is asked again); asked after that first answer, its answer confirms, asked before, it
//     only looks for one
//   the confirming answer: confirmed, the timer stops
//
// Threads: every public operation but OnTrigger runs on the UI thread (checked in debug builds);
// the views are called only there. The service is destroyed on the UI thread: it detaches from
// the web client (waiting for a notification under way), joins its recharge threads, and what it
// posted before is dropped unrun.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/WorkerThreads.h"
#include "app/MsgTrigger.h"
#include "core/account/AccountView.h"
#include "core/dial/DialPorts.h"
#include "web/WebAnswer.h"
#include "web/WebRecords.h"

class CoreMailbox;
class WebServerInterface;

class AccountService : public CMsgReceiver {
public:
    // The most of a reply's text or lists that reaches a window: a message box shows a reason,
    // a drop-down list a few hundred places, the recharge list a few dozen channels.
    static constexpr std::size_t kMaxErrorTextBytes = 512;
    static constexpr std::size_t kMaxPlaceNames = 1000;
    static constexpr std::size_t kMaxRechargeChannels = 100;
    // The balance box when the balance the user asked for could not be had.
    static constexpr const char* kBalanceFailed = "查询余额失败！";

    static constexpr int kSettleTimer = 1;

    // Attaches itself to `web`; the mailbox must outlive the service. `timers` keeps the wait
    // before an unconfirmed balance is asked again (null: timers of the mailbox); `settleWait`
    // is that wait (zero: the web client's request deadline).
    AccountService(WebServerInterface& web, CoreMailbox& mailbox,
                   std::unique_ptr<DialTimers> timers = nullptr,
                   std::chrono::milliseconds settleWait = std::chrono::milliseconds(0));
    ~AccountService() override;
    AccountService(const AccountService&) = delete;
    AccountService& operator=(const AccountService&) = delete;

    // Debug builds: the caller is the UI thread (the thread that drains the mailbox).
    void CheckUiThread() const;

    // --- Views (UI thread). A view removes itself before it goes. ---
    void AddView(AccountView* view);
    void RemoveView(AccountView* view);
    // The main window's balance box and low-balance notice; null detaches.
    void SetFrameView(AccountFrameView* frame) { frame_ = frame; }

    // --- Balance. ---
    void QueryBalance();
    // The user asked (the balance command): the next balance reply is shown in the balance box.
    void AskForBalance();
    bool BalanceQueryPending() const { return balanceQueryPending_; }
    // The balance may leave out an SMS or a recharge whose result is unknown (see above).
    bool BalanceUnconfirmed() const { return balanceUnconfirmed_; }
    bool LowBalanceCheckPending() const { return lowBalanceCheckPending_; }

    // --- Recharge. ---
    void QueryRechargeCardInfo();
    // The channels of the last card-list reply (replaced by every one).
    const std::vector<RechargeChannelRecord>& LastChannels() const { return lastChannels_; }
    struct CardRecharge {
        int cardKind = -1;  // 0 own card, 1 China Mobile, 2 China Unicom; -1: `channel`
        RechargeChannelRecord channel;
        std::string cardNumber, cardPassword, amount;
    };
    // Runs the synchronous recharge off the UI thread; `requester` gets OnRechargeDone unless it
    // was removed first or the session ended. A success, or an unanswered recharge (which the back
    // end may have booked), queues a balance query.
    void Recharge(AccountView& requester, const CardRecharge& recharge);
    void OpenWebRechargePage(int amount);
    void OpenZfbRechargePage(int amount);

    // --- SMS. ---
    // Sends unless an SMS still waits for its answer (false: nothing sent). The views hear
    // OnSmsWaiting(true) now, and OnSmsWaiting(false) and OnSmsSent when the answer comes; an SMS
    // sent or unanswered (the back end may have sent it) queues a balance query.
    bool SendSms(const std::string& recipients, const std::string& message);
    bool SmsWaiting() const { return smsRequestId_ != 0; }

    // --- The session (UI thread). ---
    // The session is over (the fall back to the login dialog): an SMS or recharge still waiting
    // is forgotten, and its answer, when it comes, tells nobody. An unconfirmed balance stays so
    // (what the back end may still carry out does not depend on the session) and is asked again.
    void EndSession();

    // --- Weather. ---
    void GetProvinces();
    void GetCities(const std::string& province);
    void GetWeatherBriefing(const std::string& city);

    // --- The account and the service's web site. ---
    std::string Account() const;
    std::string UserLevelName() const;
    // "http://host:port" of the service's web site.
    std::string SiteBase() const;
    void OpenCallDetailPage();
    // How a page of the site is opened (the account windows' private form page); only http(s)
    // addresses reach it. Null: the web client's own opener.
    using Browser = std::function<bool(const std::string& url)>;
    void SetBrowser(Browser browser);
    // The main window's other requests: web-channel tabs, advert pictures, a page of people the
    // user may know (their replies go through the core's reply routing).
    void GetChannelDetails();
    void GetAdPictures(const std::vector<AdSpaceRecord>& spaces);
    void GetFriendList(int page);

    // Web worker: reads the reply once and posts what the UI thread does with it.
    bool OnTrigger(int kind, void* data, int reserved) override;

private:
    class BrowserAdapter;
    // Any thread: runs `work` on the UI thread unless the service is gone by then.
    void PostToUi(std::function<void()> work);
    // UI thread: the view still attached.
    bool Attached(const AccountView* view) const;
    // UI thread: every attached view, also when one removes itself or another while called.
    void ForEachView(const std::function<void(AccountView&)>& call);
    void ApplyBalance(const balance::Reading& reading, std::uint64_t requestId);
    void ApplyBalanceFailure(std::uint64_t requestId, WebAnswer answer);
    // An SMS or recharge without an answer, or the back end silent again while the balance is
    // unconfirmed (see above).
    void Unconfirm();
    // A balance answer while the balance is unconfirmed.
    void Answered();
    void OnSettleTimer();
    void ApplyChannels(const std::vector<RechargeChannelRecord>& channels);

    WebServerInterface& web_;
    CoreMailbox& mailbox_;
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    std::vector<AccountView*> views_;
    AccountFrameView* frame_ = nullptr;
    std::unique_ptr<BrowserAdapter> browser_;
    std::vector<RechargeChannelRecord> lastChannels_;
    std::map<const AccountView*, unsigned> pendingRecharges_;  // the view and its recharge's number
    unsigned rechargeSerial_ = 0;
    std::uint64_t smsRequestId_ = 0;  // the SMS that waits for its answer
    std::unique_ptr<DialTimers> timers_;
    std::chrono::milliseconds settleWait_;
    bool balanceUnconfirmed_ = false;
    bool answeredSinceSilence_ = false;  // a balance answer came after the last silence
    std::uint64_t settleQueryId_ = 0;    // the balance query the settle timer asked (0: none waits)
    bool settleQueryConfirms_ = false;   // and whether its answer confirms the balance
    bool balanceQueryPending_ = false;
    bool lowBalanceCheckPending_ = true;
    bool lowBalanceNoticePending_ = true;
    bool lowBalanceShown_ = false;   // the frame was told the balance is low
    COMM::WorkerThreads recharges_;  // last: joined before anything it uses goes
};
