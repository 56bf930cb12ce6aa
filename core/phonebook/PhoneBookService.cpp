// The phone-book service: changes out through the web client, replies in through the mailbox.
#include "core/phonebook/PhoneBookService.h"

#include <algorithm>
#include <cassert>

#include "app/Log.h"
#include "core/CoreMailbox.h"
#include "core/dial/MailboxTimers.h"
#include "web/HttpRsp.h"
#include "web/JsonResponses.h"
#include "web/WebConfig.h"
#include "web/WebServerInterface.h"

namespace {

constexpr int kReloadTimer = 1;

class WebRequests : public PhoneBookWeb {
public:
    WebRequests(WebServerInterface* web, std::chrono::milliseconds deadline)
        : web_(web), deadline_(deadline) {}
    std::uint64_t AddContacts(const std::vector<ContactGroupRecord>& groups) override {
        return Web().AddContacts(groups);
    }
    std::uint64_t ModifyContacts(const std::vector<ContactGroupRecord>& groups) override {
        return Web().ModifyContacts(groups);
    }
    std::uint64_t DeleteContacts(const std::vector<ContactGroupRecord>& groups) override {
        return Web().DeleteContacts(groups);
    }
    std::uint64_t DownloadContacts() override { return Web().DownloadContacts(); }
    std::chrono::milliseconds RequestDeadline() const override {
        // The singleton's: read from the environment as the client reads it.
        static const std::chrono::milliseconds configured = WebConfig::FromEnvironment().deadlines.request;
        return deadline_.count() > 0 ? deadline_ : configured;
    }

private:
    // The singleton is reached only when used: the port is made before the web client.
    WebServerInterface& Web() { return web_ ? *web_ : WebServerInterface::GetInstance(); }
    WebServerInterface* web_;
    std::chrono::milliseconds deadline_;  // 0: the environment's
};

// What an add request carries (fname and lname are never sent): the same contacts into the same
// group are the same add.
bool SameAdd(const std::vector<ContactGroupRecord>& a, const std::vector<ContactGroupRecord>& b) {
    const auto sameContact = [](const ContactRecord& x, const ContactRecord& y) {
        return x.id == y.id && x.name == y.name && x.phone == y.phone && x.email == y.email && x.qq == y.qq &&
               x.msn == y.msn;
    };
    const auto sameGroup = [&](const ContactGroupRecord& x, const ContactGroupRecord& y) {
        return x.grpid == y.grpid && x.grpname == y.grpname &&
               std::equal(x.cons.begin(), x.cons.end(), y.cons.begin(), y.cons.end(), sameContact);
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameGroup);
}

// A change's reply: what the user is told (kDone: nothing).
WebResult ResultOf(const HttpRsp& reply) {
    // An add reply counts as read when it is JSON at all; its "ret" still says whether the back
    // end took the contact.
    const auto* json = dynamic_cast<const WEB_INTERFACE::IJsonResponse*>(&reply);
    const bool refused = !reply.ok || (json && json->hasReturnCode && json->returnCode != 0);
    return WebResultOf(!refused, reply.answer);
}

}  // namespace

PhoneBookWeb& WebPhoneBook() {
    static WebRequests requests(nullptr, std::chrono::milliseconds(0));
    return requests;
}

std::unique_ptr<PhoneBookWeb> PhoneBookWebOf(WebServerInterface& web, std::chrono::milliseconds deadline) {
    return std::make_unique<WebRequests>(&web, deadline);
}

std::chrono::milliseconds PhoneBookWeb::RequestDeadline() const {
    return WebConfig{}.deadlines.request;
}

PhoneBookService::PhoneBookService(std::shared_ptr<CoreMailbox> mailbox, PhoneBookWeb& web,
                                   std::unique_ptr<DialTimers> timers,
                                   std::chrono::milliseconds firstReloadPause)
    : mailbox_(std::move(mailbox)),
      web_(web),
      timers_(std::move(timers)),
      firstReloadPause_(firstReloadPause),
      settlePause_(web.RequestDeadline()) {
    if (!timers_) {
        timers_ = std::make_unique<MailboxTimers>([mailbox = mailbox_](std::function<void()> work) {
            return mailbox->Post(UiTask{std::move(work)});
        });
    }
    timers_->SetHandler([this](int id) {
        if (id == kReloadTimer) {
            OnReloadTimer();
        }
    });
}

PhoneBookService::~PhoneBookService() {
    DetachAll();
    timers_->SetHandler(nullptr);
    timers_.reset();
}

void PhoneBookService::AttachView(PhoneBookView* view) {
    assert(mailbox_->OnOwnerThread() && "the phone book's view is attached on the UI thread");
    view_ = view;
    if (view_ && ChangesWaiting()) {
        view_->ShowChangesWaiting(true);
    }
}

void PhoneBookService::EndSession() {
    assert(mailbox_->OnOwnerThread() && "the session ends on the UI thread");
    bool waited = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++session_;
        waited = !pending_.empty();
        // Unanswered as far as this program will ever know: they may be carried out yet.
        unsettledAtEnd_ = unsettledAtEnd_ || waited || unsettled_ != settled_;
        for (const auto& [id, change] : pending_) {
            gone_.insert(id);
        }
        pending_.clear();
        if (reloadId_ != 0) {
            gone_.insert(reloadId_);
        }
        reloadId_ = 0;
        reloadAttempts_ = 0;
        reloadTimer_ = ReloadTimer::kNone;
        settled_ = unsettled_;
        reloadSettles_ = settleFor_ = 0;
        timers_->Stop(kReloadTimer);
    }
    if (waited && view_) {
        view_->ShowChangesWaiting(false);  // what was posted for the session does nothing now
    }
}

void PhoneBookService::ResumeSession() {
    assert(mailbox_->OnOwnerThread() && "the session comes back on the UI thread");
    std::lock_guard<std::mutex> hold(lock_);
    if (unsettledAtEnd_) {
        unsettledAtEnd_ = false;
        MarkUnsettledLocked();
    }
    RequestReloadLocked();
}

void PhoneBookService::Send(PhoneBookChange::Kind kind, const std::vector<ContactGroupRecord>& groups) {
    // Held while queueing, so that the reply, however quick, finds the change.
    std::lock_guard<std::mutex> hold(lock_);
    if (kind == PhoneBookChange::kAdd &&
        std::any_of(pending_.begin(), pending_.end(), [&](const auto& entry) {
            return entry.second.change.kind == PhoneBookChange::kAdd && SameAdd(entry.second.groups, groups);
        })) {
        // Pressed again while the first waits (the window says so): sent twice, it would be saved twice.
        LogInfo("PhoneBookService::AddContacts()",
                "The same add waits for its answer already; not sent again.");
        return;
    }
    std::uint64_t id = 0;
    switch (kind) {
        case PhoneBookChange::kAdd:
            id = web_.AddContacts(groups);
            break;
        case PhoneBookChange::kModify:
        case PhoneBookChange::kMove:
            id = web_.ModifyContacts(groups);
            break;
        case PhoneBookChange::kDelete:
            id = web_.DeleteContacts(groups);
            break;
    }
    if (id == 0) {
        return;
    }
    const bool first = pending_.empty();
    Pending& change = pending_[id];
    change.change = PhoneBookChange::Of(kind, groups);
    if (kind == PhoneBookChange::kAdd) {
        change.groups = groups;
    }
    if (first) {
        PostToUi([](PhoneBookView& view) { view.ShowChangesWaiting(true); });
    }
}

void PhoneBookService::AddContacts(const std::vector<ContactGroupRecord>& groups) {
    Send(PhoneBookChange::kAdd, groups);
}

void PhoneBookService::ModifyContacts(const std::vector<ContactGroupRecord>& groups) {
    Send(PhoneBookChange::kModify, groups);
}

void PhoneBookService::DeleteContacts(const std::vector<ContactGroupRecord>& groups) {
    Send(PhoneBookChange::kDelete, groups);
}

void PhoneBookService::MoveContacts(const std::vector<ContactGroupRecord>& groups) {
    Send(PhoneBookChange::kMove, groups);
}

bool PhoneBookService::ReloadPending() const {
    std::lock_guard<std::mutex> hold(lock_);
    return reloadId_ != 0 || reloadTimer_ != ReloadTimer::kNone;
}

bool PhoneBookService::Unsettled() const {
    std::lock_guard<std::mutex> hold(lock_);
    return unsettled_ != settled_;
}

bool PhoneBookService::ChangesWaiting() const {
    std::lock_guard<std::mutex> hold(lock_);
    return !pending_.empty();
}

bool PhoneBookService::OnTrigger(int kind, void* payload, int reserved) {
    if (kind != e_response || !payload) {
        return CMsgReceiver::OnTrigger(kind, payload, reserved);
    }
    const auto* event = static_cast<const TriggerEvent*>(payload);
    if (event->response) {
        Route(*event->response);
    }
    return true;
}

void PhoneBookService::PostToUi(std::function<void(PhoneBookView&)> work) {
    const unsigned session = session_;  // lock_ is held by the caller
    mailbox_->Post(UiTask{[this, session, work = std::move(work)] {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (session != session_) {
                return;  // made for a session that has ended
            }
        }
        if (view_) {
            work(*view_);
        }
    }});
}

bool PhoneBookService::Route(const HttpRsp& reply) {
    if (reply.type != HTTP_REQ_JSON_CONTACTS) {
        return false;
    }
    std::lock_guard<std::mutex> hold(lock_);
    if (reply.requestId != 0 && gone_.erase(reply.requestId) != 0) {
        return true;  // sent in a session that has ended
    }
    if (reply.requestId != 0 && reply.requestId == reloadId_) {
        OnReloadReply(reply);
        return true;
    }
    const auto pending = pending_.find(reply.requestId);
    if (reply.requestId != 0 && pending != pending_.end()) {
        const PhoneBookChange change = pending->second.change;
        pending_.erase(pending);
        if (pending_.empty()) {
            PostToUi([](PhoneBookView& view) { view.ShowChangesWaiting(false); });
        }
        if (const WebResult result = ResultOf(reply); result != WebResult::kDone) {
            LogError("PhoneBookService::Route()",
                     "Phone book change " + std::to_string(change.kind) + " of " +
                         std::to_string(change.contacts) +
                         (result == WebResult::kRefused   ? " contact(s) refused: " + reply.errorText
                          : result == WebResult::kNotSent ? " contact(s) not sent: no connection"
                                                          : " contact(s) unanswered: the result is unknown"));
            PostToUi([change, result](PhoneBookView& view) { view.ShowChangeFailed(change, result); });
            if (result == WebResult::kUnknown) {
                MarkUnsettledLocked();
            }
            RequestReloadLocked();
            return true;
        }
    } else if (!reply.ok) {
        LogError("PhoneBookService::Route()", "Phone book download failed: " + reply.errorText);
        return true;
    }
    // A download (the login's) or an add that went through: its groups are merged.
    const auto* groups = dynamic_cast<const WEB_INTERFACE::IJsonDownloadContactsResponse*>(&reply);
    if (groups) {
        // The reply lives only during this call: the UI thread gets a copy of its groups.
        PostToUi([copy = groups->groups](PhoneBookView& view) { view.MergeContactGroups(copy); });
    }
    return true;
}

void PhoneBookService::MarkUnsettledLocked() {
    ++unsettled_;
    if (reloadTimer_ == ReloadTimer::kSettle) {
        // The pause was for the earlier changes: this one is shown now, and settled after its own.
        reloadTimer_ = ReloadTimer::kNone;
        timers_->Stop(kReloadTimer);
    }
}

void PhoneBookService::RequestReloadLocked(bool settles) {
    if (reloadId_ != 0 || reloadTimer_ != ReloadTimer::kNone) {
        return;  // the one under way is queued behind this change, or will be
    }
    reloadSettles_ = settles ? settleFor_ : 0;
    reloadId_ = web_.DownloadContacts();
}

void PhoneBookService::OnReloadReply(const HttpRsp& reply) {
    const std::uint64_t id = reloadId_;
    const std::uint64_t settles = reloadSettles_;
    reloadId_ = 0;
    reloadSettles_ = 0;
    if (reply.answer != WebAnswer::kAnswered) {
        // Tried again while the session lasts: the box promised the list the back end holds.
        ++reloadAttempts_;
        auto pause = firstReloadPause_ * (1 << std::min(reloadAttempts_ - 1, 16));
        pause = std::min<std::chrono::milliseconds>(pause, kLongestReloadPause);
        LogInfo("PhoneBookService::Route()", "The phone book reload got no answer (try " +
                                                 std::to_string(reloadAttempts_) + "); again in " +
                                                 std::to_string(pause.count()) + " ms.");
        reloadTimer_ = ReloadTimer::kRetry;
        timers_->Start(kReloadTimer, static_cast<int>(pause.count()));
        return;
    }
    reloadAttempts_ = 0;
    const auto* groups = dynamic_cast<const WEB_INTERFACE::IJsonDownloadContactsResponse*>(&reply);
    if (!reply.ok || !groups) {
        LogError("PhoneBookService::Route()", "The phone book could not be loaded again: " + reply.errorText);
        return;
    }
    const bool laterChangeWaits =
        std::any_of(pending_.begin(), pending_.end(), [id](const auto& entry) { return entry.first > id; });
    if (laterChangeWaits) {
        // It does not hold what the user changed since; the next one comes behind those changes.
        RequestReloadLocked();
        return;
    }
    PostToUi([copy = groups->groups](PhoneBookView& view) { view.ReplaceContactGroups(copy); });
    if (unsettled_ == settled_) {
        return;
    }
    if (settles != 0 && settles == unsettled_) {
        settled_ = unsettled_;  // the back end has had its time to work off what it held
        return;
    }
    // The back end answers again, and may still serve an unanswered change after this reload.
    settleFor_ = unsettled_;
    reloadTimer_ = ReloadTimer::kSettle;
    timers_->Start(kReloadTimer, static_cast<int>(settlePause_.count()));
}

void PhoneBookService::OnReloadTimer() {
    timers_->Stop(kReloadTimer);
    std::lock_guard<std::mutex> hold(lock_);
    const ReloadTimer armed = reloadTimer_;
    if (armed == ReloadTimer::kNone) {
        return;
    }
    reloadTimer_ = ReloadTimer::kNone;
    RequestReloadLocked(armed == ReloadTimer::kSettle);
}
