// The account service.
#include "core/account/AccountService.h"

#include <algorithm>
#include <cassert>

#include "app/Log.h"
#include "core/CoreMailbox.h"
#include "core/dial/MailboxTimers.h"
#include "web/JsonResponses.h"
#include "web/PageOpener.h"
#include "web/TextReplies.h"
#include "web/WebServerInterface.h"

using namespace WEB_INTERFACE;

namespace {

// At most `limit` bytes, cut before a UTF-8 sequence that would not fit whole.
std::string CutUtf8(const std::string& text, std::size_t limit) {
    // Text that already fits is returned whole, so a limit at or above the size never cuts
    // anything.
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands before a lead byte and
    // no partial sequence is kept. For "ab" followed by a three-byte character with a limit of 4,
    // bytes 4 and 3 are continuations, the walk stops at 2 and "ab" is returned.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

template <typename T>
std::vector<T> FirstOf(const std::vector<T>& items, std::size_t limit) {
    // Copies at most `limit` leading items, or all of them when the vector is shorter, so the end
    // iterator never passes the vector's end.
    return std::vector<T>(items.begin(),
                          items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), limit)));
}

}  // namespace

// The web client's page opener that hands checked addresses to the account windows' browser.
class AccountService::BrowserAdapter : public PageOpener {
public:
    explicit BrowserAdapter(Browser browser) : browser_(std::move(browser)) {}
    // The address check runs first and short-circuits: a refused address never reaches the browser
    // and reports false.
    bool Open(const std::string& url) override { return IsOpenablePageUrl(url) && browser_(url); }

private:
    Browser browser_;
};

AccountService::AccountService(WebServerInterface& web, CoreMailbox& mailbox,
                               std::unique_ptr<DialTimers> timers, std::chrono::milliseconds settleWait)
    : web_(web),
      mailbox_(mailbox),
      timers_(std::move(timers)),
      settleWait_(settleWait.count() > 0 ? settleWait : web.RequestDeadline()) {
    if (!timers_) {
        // Without injected timers, each firing is posted through the mailbox, so the handler runs
        // on the UI thread like the rest of the policy.
        timers_ = std::make_unique<MailboxTimers>(
            [&mailbox](std::function<void()> work) { return mailbox.Post(UiTask{std::move(work)}); });
    }
    // Only the settle timer is acted on; any other id is ignored.
    timers_->SetHandler([this](int id) {
        if (id == kSettleTimer) {
            OnSettleTimer();
        }
    });
    // Attached last, once the timers and their handler exist, because replies may come in from
    // here on.
    web_.Attach(this);
}

AccountService::~AccountService() {
    // No reply reaches the service from here on, no timer fires and no recharge is still running.
    DetachAll();
    timers_->SetHandler(nullptr);
    timers_.reset();
    // Joins the recharge threads. What they or the web worker posted is dropped when drained,
    // because alive_ expires with the members after this body.
    recharges_.StopAll();
    // The opener is cleared only when this service installed one, so an opener set by someone else
    // is left alone.
    if (browser_) {
        web_.SetPageOpener(nullptr);
    }
}

void AccountService::CheckUiThread() const {
    assert(mailbox_.OnOwnerThread() && "the account service and its windows run on the UI thread");
}

void AccountService::AddView(AccountView* view) {
    CheckUiThread();
    // Null and already attached views are ignored, so a view is never called twice for one event.
    if (view && !Attached(view)) {
        views_.push_back(view);
        // A view that joins while the balance is unconfirmed learns it at once, since the
        // transition it would have heard is already past.
        if (balanceUnconfirmed_) {
            view->OnBalanceUnconfirmed(true);
        }
    }
}

void AccountService::RemoveView(AccountView* view) {
    CheckUiThread();
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
    // The view's pending recharge is forgotten too, so that recharge's later answer finds no entry
    // and is not delivered to a removed view.
    pendingRecharges_.erase(view);
}

bool AccountService::Attached(const AccountView* view) const {
    return std::find(views_.begin(), views_.end(), view) != views_.end();
}

void AccountService::ForEachView(const std::function<void(AccountView&)>& call) {
    // Iterates a copy and re-checks attachment before each call. A view removed by an earlier call
    // is skipped, and a view added during the loop is not called this round.
    const std::vector<AccountView*> views = views_;
    for (AccountView* view : views) {
        if (Attached(view)) {
            call(*view);
        }
    }
}

void AccountService::PostToUi(std::function<void()> work) {
    // Holds only a weak reference to alive_, which dies with the service. Work posted from a
    // worker and drained after destruction is therefore dropped instead of touching a destroyed
    // object.
    mailbox_.Post(UiTask{[alive = std::weak_ptr<const bool>(alive_), work = std::move(work)] {
        if (alive.lock()) {
            work();
        }
    }});
}

// ----- requests (UI thread) -----

void AccountService::QueryBalance() {
    CheckUiThread();
    web_.QueryBalance();
}

void AccountService::AskForBalance() {
    CheckUiThread();
    // The next balance reply, whichever query it answers, goes to the balance box.
    balanceQueryPending_ = true;
    web_.QueryBalance();
}

void AccountService::QueryRechargeCardInfo() {
    CheckUiThread();
    web_.QueryRechargeCardInfo();
}

void AccountService::Recharge(AccountView& requester, const CardRecharge& recharge) {
    CheckUiThread();
    // Each recharge gets a fresh serial that overwrites the view's entry. If a view recharges
    // twice (serials 1, then 2), the first answer finds 2 in the map and is dropped.
    const unsigned serial = ++rechargeSerial_;
    pendingRecharges_[&requester] = serial;
    AccountView* view = &requester;
    recharges_.Start(
        [this, view, serial, recharge] {
            WebAnswer answer = WebAnswer::kAnswered;
            // A non-negative card kind selects the card call; -1 uses the channel record instead.
            const bool ok = recharge.cardKind >= 0
                                ? web_.RechargeWithCard(recharge.cardKind, recharge.cardNumber,
                                                        recharge.amount, recharge.cardPassword, &answer)
                                : web_.RechargeWithChannel(recharge.channel, recharge.cardNumber,
                                                           recharge.cardPassword, recharge.amount, &answer);
            // Only the result crosses to the UI thread. The view pointer is used there only after
            // the map lookup shows that the recharge is still pending.
            PostToUi([this, view, serial, result = WebResultOf(ok, answer)] {
                if (result == WebResult::kUnknown) {
                    Unconfirm();  // whoever asked: the booking may still come
                }
                const auto pending = pendingRecharges_.find(view);
                if (pending == pendingRecharges_.end() || pending->second != serial) {
                    return;  // the dialog or the session went before the answer came
                }
                pendingRecharges_.erase(pending);
                // A refused recharge leaves the balance unchanged, so only a done or unknown one
                // is followed by a fresh balance query.
                if (result == WebResult::kDone || result == WebResult::kUnknown) {
                    web_.QueryBalance();
                }
                view->OnRechargeDone(result);
            });
        },
        [] {});  // bounded by the web client's request deadline (and its abort at exit)
}

void AccountService::OpenWebRechargePage(int amount) {
    CheckUiThread();
    web_.OpenWebRechargePage(amount);
}

void AccountService::OpenZfbRechargePage(int amount) {
    CheckUiThread();
    web_.OpenZfbRechargePage(amount);
}

bool AccountService::SendSms(const std::string& recipients, const std::string& message) {
    CheckUiThread();
    if (smsRequestId_ != 0) {
        return false;  // one at a time: a second press would send and charge it again
    }
    // The web client returns 0 when it did not send. The id is kept so that only the reply
    // carrying it ends the wait.
    smsRequestId_ = web_.SendSms(recipients, message);
    if (smsRequestId_ == 0) {
        return false;
    }
    ForEachView([](AccountView& v) { v.OnSmsWaiting(true); });
    return true;
}

void AccountService::EndSession() {
    CheckUiThread();
    // Clearing the map and the SMS id makes later answers fall through their checks. Unconfirm
    // still runs for them, and the settle timer keeps running.
    pendingRecharges_.clear();
    if (smsRequestId_ != 0) {
        smsRequestId_ = 0;
        ForEachView([](AccountView& v) { v.OnSmsWaiting(false); });
    }
}

void AccountService::GetProvinces() {
    CheckUiThread();
    web_.GetProvinces();
}

void AccountService::GetCities(const std::string& province) {
    CheckUiThread();
    web_.GetCities(province);
}

void AccountService::GetWeatherBriefing(const std::string& city) {
    CheckUiThread();
    web_.GetWeatherBriefing(city);
}

std::string AccountService::Account() const {
    return web_.GetAccount();
}

std::string AccountService::UserLevelName() const {
    return web_.GetUserLevelName();
}

std::string AccountService::SiteBase() const {
    return web_.GetSiteBase();
}

void AccountService::OpenCallDetailPage() {
    CheckUiThread();
    web_.OpenCallDetailPage();
}

void AccountService::SetBrowser(Browser browser) {
    CheckUiThread();
    // The web client's opener is changed before the old adapter goes.
    std::unique_ptr<BrowserAdapter> old = std::move(browser_);
    if (browser) {
        browser_ = std::make_unique<BrowserAdapter>(std::move(browser));
        web_.SetPageOpener(browser_.get());
    } else if (old) {
        web_.SetPageOpener(nullptr);
    }
}

void AccountService::GetChannelDetails() {
    CheckUiThread();
    web_.GetChannelDetails();
}

void AccountService::GetAdPictures(const std::vector<AdSpaceRecord>& spaces) {
    CheckUiThread();
    web_.GetAdPictures(spaces);
}

void AccountService::GetFriendList(int page) {
    CheckUiThread();
    web_.GetFriendList(page);
}

// ----- replies (web worker) -----

bool AccountService::OnTrigger(int kind, void* data, int reserved) {
    // Other triggers, and a response trigger without data, go to the base receiver.
    if (kind != e_response || !data) {
        return CMsgReceiver::OnTrigger(kind, data, reserved);
    }
    // Runs on the web worker. Each branch reads the reply here into values captured by value, so
    // the posted work never touches the reply.
    const HttpRsp* reply = static_cast<const TriggerEvent*>(data)->response;
    if (!reply) {
        return true;
    }
    switch (reply->type) {
        case HTTP_REQ_QUERY_BALANCE: {
            const auto* b = dynamic_cast<const QueryBalanceRsp*>(reply);
            // A reply of the wrong shape counts as failed, like one without ok. The request id and
            // the kind of answer go along so the settle policy can react.
            if (!b || !reply->ok) {
                PostToUi([this, id = reply->requestId, answer = reply->answer] {
                    ApplyBalanceFailure(id, answer);
                });
            } else {
                PostToUi([this, id = reply->requestId, reading = balance::Read(b->balance)] {
                    ApplyBalance(reading, id);
                });
            }
            return true;
        }
        case HTTP_REQ_SMS: {
            const WebResult result = WebResultOf(reply->ok, reply->answer);
            // The reason is kept only for a refusal, cut at kMaxErrorTextBytes on a UTF-8
            // boundary.
            std::string reason =
                result == WebResult::kRefused ? CutUtf8(reply->errorText, kMaxErrorTextBytes) : std::string();
            PostToUi([this, id = reply->requestId, result, reason = std::move(reason)] {
                if (result == WebResult::kUnknown) {
                    Unconfirm();  // also for an SMS the session no longer waits for
                }
                if (id == 0 || id != smsRequestId_) {
                    return;  // not the SMS this session waits for
                }
                // The id is cleared before the views are told, so SendSms accepts a new message
                // even from inside a view's callback.
                smsRequestId_ = 0;
                if (result == WebResult::kDone || result == WebResult::kUnknown) {
                    web_.QueryBalance();  // charged, or perhaps charged
                }
                ForEachView([&](AccountView& v) {
                    v.OnSmsWaiting(false);
                    v.OnSmsSent(result, reason);
                });
            });
            return true;
        }
        case HTTP_REQ_QUERY_RECHARGE_CARD_INFO: {
            const auto* cards = dynamic_cast<const QueryRechargeCardInfoRsp*>(reply);
            // A failed or mis-shaped card list is dropped: LastChannels is not replaced and the
            // views are not called.
            if (cards && reply->ok) {
                PostToUi([this, channels = FirstOf(cards->channels, kMaxRechargeChannels)] {
                    ApplyChannels(channels);
                });
            }
            return true;
        }
        case HTTP_REQ_JSON_WEATHER: {
            if (!reply->ok) {
                return true;
            }
            // One request type carries three reply shapes, told apart by their dynamic type. Place
            // lists are capped at kMaxPlaceNames, and a reply of none of these shapes is ignored.
            if (const auto* b = dynamic_cast<const IJsonWeatherBriefingResponse*>(reply)) {
                PostToUi([this, briefing = weather::FromReply(b->weather)] {
                    ForEachView([&](AccountView& v) { v.OnWeather(briefing); });
                });
            } else if (const auto* p = dynamic_cast<const IJsonQueryProvinceResponse*>(reply)) {
                PostToUi([this, names = FirstOf(p->provinces, kMaxPlaceNames)] {
                    ForEachView([&](AccountView& v) { v.OnPlaces(AccountView::Places::Provinces, names); });
                });
            } else if (const auto* c = dynamic_cast<const IJsonQueryCitiesResponse*>(reply)) {
                PostToUi([this, names = FirstOf(c->cities, kMaxPlaceNames)] {
                    ForEachView([&](AccountView& v) { v.OnPlaces(AccountView::Places::Cities, names); });
                });
            }
            return true;
        }
        default:
            // Every other reply type returns true without any effect here.
            return true;
    }
}

// ----- policy (UI thread) -----

void AccountService::Unconfirm() {
    CheckUiThread();
    // A query already asked may be served before what was not answered: it still waits (one at
    // a time) but confirms nothing.
    settleQueryConfirms_ = false;
    // Clearing this makes the first balance answer after this silence restart the timer in
    // Answered.
    answeredSinceSilence_ = false;
    // The wait restarts from this silence, so a repeated silence pushes confirmation out by a full
    // wait.
    timers_->Start(kSettleTimer, static_cast<int>(settleWait_.count()));
    // Views hear only the transition, not each repeat.
    if (!balanceUnconfirmed_) {
        balanceUnconfirmed_ = true;
        ForEachView([](AccountView& v) { v.OnBalanceUnconfirmed(true); });
    }
}

void AccountService::Answered() {
    // Only the first answer after a silence restarts the timer. Later answers do not push it
    // further, so the settle query is asked one full wait after the back end was seen answering.
    if (!answeredSinceSilence_) {
        // The back end goes on: what piled up while it was silent is served from now on.
        answeredSinceSilence_ = true;
        timers_->Start(kSettleTimer, static_cast<int>(settleWait_.count()));
    }
}

void AccountService::OnSettleTimer() {
    CheckUiThread();
    // A firing after confirmation stops the repeating timer.
    if (!balanceUnconfirmed_) {
        timers_->Stop(kSettleTimer);
        return;
    }
    // One settle query at a time. If QueryBalance returned 0, or the query failed, the id is 0
    // again and the next firing asks anew.
    if (settleQueryId_ == 0) {
        // The timer repeats: a query refused or lost is asked again at its next firing.
        settleQueryConfirms_ = answeredSinceSilence_;
        settleQueryId_ = web_.QueryBalance();
    }
}

void AccountService::ApplyBalance(const balance::Reading& reading, std::uint64_t requestId) {
    CheckUiThread();
    bool confirms = false;
    if (balanceUnconfirmed_) {
        // Any balance answer, even one to a query the timer did not ask, shows the back end
        // serving again.
        Answered();
        // Only the settle query's own answer can confirm, and only if that query was asked after
        // the back end answered again.
        if (requestId != 0 && requestId == settleQueryId_) {
            confirms = settleQueryConfirms_;
            settleQueryId_ = 0;
        }
    }
    if (confirms) {
        balanceUnconfirmed_ = false;
        timers_->Stop(kSettleTimer);
    }
    // The windows first: the balance box below runs modally.
    ForEachView([&](AccountView& v) {
        v.OnBalance(reading);
        if (confirms) {
            v.OnBalanceUnconfirmed(false);
        }
    });
    // Without a frame, only the views hear the balance. The box and notice flags stay untouched,
    // so a frame attached later still sees a pending box request or check.
    if (!frame_) {
        return;
    }
    const bool low = reading.IsLow();
    if (lowBalanceShown_ && !low) {
        // Recharged (any balance reply tells): the low-balance notice has nothing left to say.
        lowBalanceShown_ = false;
        frame_->HideLowBalanceNotice();
    }
    // A user-asked box takes this reply and returns early, so that reply never drives the
    // low-balance notice. The mark is appended while the balance is unconfirmed.
    if (balanceQueryPending_) {
        balanceQueryPending_ = false;
        frame_->ShowBalanceBox("查询结果：" + reading.sentence +
                               (balanceUnconfirmed_ ? balance::kUnconfirmedMark : ""));
        return;
    }
    // The check stays pending through readings that are not low, so a later drop below 2 units
    // still triggers it.
    if (!lowBalanceCheckPending_ || !low) {
        return;
    }
    // Nothing shown here sets lowBalanceNoticePending_ back to true, so the notice appears at most
    // once per service.
    if (lowBalanceNoticePending_) {
        if (!frame_->IsLoggedIn()) {
            return;  // the balance asked for by the first registration checks again
        }
        lowBalanceShown_ = true;
        lowBalanceNoticePending_ = false;
        frame_->ShowLowBalanceNotice();
    }
    lowBalanceCheckPending_ = false;
}

void AccountService::ApplyBalanceFailure(std::uint64_t requestId, WebAnswer answer) {
    CheckUiThread();
    LogError("AccountService::OnTrigger()", "The balance query failed.");
    if (balanceUnconfirmed_) {
        // A failed settle query frees its slot, so the repeating timer asks again.
        if (requestId != 0 && requestId == settleQueryId_) {
            settleQueryId_ = 0;  // asked again when the timer next fires
        }
        // No answer means silence again, which restarts the whole wait. A refusal still shows the
        // back end answering. Any other answer kind changes neither.
        if (answer == WebAnswer::kNoAnswer) {
            Unconfirm();  // the back end is silent again: what piled up may not be served yet
        } else if (answer == WebAnswer::kAnswered) {
            Answered();  // it said no, but it answers
        }
    }
    if (frame_ && balanceQueryPending_) {
        // The user asked: the box says it failed instead of waiting for a reply that may never come.
        balanceQueryPending_ = false;
        frame_->ShowBalanceBox(kBalanceFailed);
    }
}

void AccountService::ApplyChannels(const std::vector<RechargeChannelRecord>& channels) {
    CheckUiThread();
    // Stored before the views are told, so LastChannels already matches what a view receives
    // during its callback.
    lastChannels_ = channels;
    ForEachView([&](AccountView& v) { v.OnRechargeChannels(channels); });
}
