// The phone-book service: the phone book's way to the web back end and back. The windows send
// their changes here (it is their ContactRequests); the back end's replies are read on the web
// worker, where they live, and reach the phone book window on the UI thread through the core's
// mailbox, as copied records.
//
// Every change is kept until its reply comes; while one waits the window says so, and an add of
// the same contacts into the same group as one still waiting is not sent again. A change the
// back end refused, could not be sent or did not answer is told to the user (which change, and
// whether it was not saved or its result is unknown), and the phone book is then loaded again
// from the back end, queued behind it, so that the window shows what the back end holds. A reload
// that gets no answer is tried again after a pause that doubles each time up to a minute, for as
// long as the session lasts; one answered while a later change still waits is queued again
// behind that change.
//
// A change that got no answer may still be carried out after the reload: a back end that stopped
// reading serves what piled up in any order once it goes on, and reads a request whose client
// gave up as readily as the others. So while such a change may still be pending the reload's
// list is shown but not taken as final: once the back end answers again it is given the longest
// time a request may take (the request deadline) to work off what it holds, and the phone book
// is loaded once more after that. Only a reload sent that long after an answered one, with no
// failure between, settles it.
//
// Ending the session (the fall back to the login dialog) forgets the changes still waiting and
// stops the reloads: their replies then act for nobody. When the session comes back the phone
// book is loaded again, settled as above when a change was waiting at the fall back.
//
// Threads:
//   any thread   AddContacts / ModifyContacts / DeleteContacts / MoveContacts (an address-book
//                import sends from its worker)
//   web worker   OnTrigger: reads the reply, posts what the window does with it
//   UI thread    AttachView, EndSession, ResumeSession, the reload timer, and every call of the view
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "app/MsgTrigger.h"
#include "core/dial/DialPorts.h"
#include "core/phonebook/ContactRequests.h"
#include "core/phonebook/PhoneBookChange.h"
#include "web/WebRecords.h"

class CoreMailbox;
class HttpRsp;
class WebServerInterface;

// What the phone book window does with the back end's replies (UI thread).
class PhoneBookView {
public:
    virtual ~PhoneBookView() = default;
    // The groups of a successful download or add reply.
    virtual void MergeContactGroups(const std::vector<ContactGroupRecord>& groups) = 0;
    // The whole phone book as the back end holds it (a reload after a failed change).
    virtual void ReplaceContactGroups(const std::vector<ContactGroupRecord>& groups) {}
    // A change that was not saved, or whose result is unknown.
    virtual void ShowChangeFailed(const PhoneBookChange& change, WebResult result) {}
    // Whether a change sent to the back end still waits for its answer.
    virtual void ShowChangesWaiting(bool waiting) {}
};

// The phone book's requests to the web back end; each queues one request and returns its id,
// which the reply carries (0: nothing was queued).
class PhoneBookWeb {
public:
    virtual ~PhoneBookWeb() = default;
    virtual std::uint64_t AddContacts(const std::vector<ContactGroupRecord>& groups) = 0;
    virtual std::uint64_t ModifyContacts(const std::vector<ContactGroupRecord>& groups) = 0;
    virtual std::uint64_t DeleteContacts(const std::vector<ContactGroupRecord>& groups) = 0;
    virtual std::uint64_t DownloadContacts() = 0;
    // The longest a request may take before the client gives up on it.
    virtual std::chrono::milliseconds RequestDeadline() const;
};

class PhoneBookService : public ContactRequests, public CMsgReceiver {
public:
    static constexpr std::chrono::milliseconds kFirstReloadPause{2000};
    static constexpr std::chrono::milliseconds kLongestReloadPause{60000};

    // `web` sends the requests (the web client, or a fake in tests); `timers` keeps the pause
    // before a reload is tried again (null: timers of the core's mailbox).
    PhoneBookService(std::shared_ptr<CoreMailbox> mailbox, PhoneBookWeb& web,
                     std::unique_ptr<DialTimers> timers = nullptr,
                     std::chrono::milliseconds firstReloadPause = kFirstReloadPause);
    ~PhoneBookService() override;
    PhoneBookService(const PhoneBookService&) = delete;
    PhoneBookService& operator=(const PhoneBookService&) = delete;

    // UI thread. Null detaches: replies that come later are dropped.
    void AttachView(PhoneBookView* view);
    // UI thread: the session is over. Changes still waiting and the reload are forgotten; their
    // replies, and what was posted for them, do nothing.
    void EndSession();
    // UI thread: the session is back after a fall back; the phone book is loaded again.
    void ResumeSession();

    // ContactRequests (any thread).
    void AddContacts(const std::vector<ContactGroupRecord>& groups) override;
    void ModifyContacts(const std::vector<ContactGroupRecord>& groups) override;
    void DeleteContacts(const std::vector<ContactGroupRecord>& groups) override;
    void MoveContacts(const std::vector<ContactGroupRecord>& groups) override;

    // Web worker: the phone book's replies; true when the reply was one.
    bool Route(const HttpRsp& reply);
    bool OnTrigger(int kind, void* payload, int reserved) override;

    // Whether a reload is queued or waits for its next try (tests and logs).
    bool ReloadPending() const;
    // Whether a change that got no answer may still be carried out: the list shown is not final.
    bool Unsettled() const;
    bool ChangesWaiting() const;

private:
    struct Pending {
        PhoneBookChange change;
        std::vector<ContactGroupRecord> groups;  // an add's contacts, to know the same add again
    };
    enum class ReloadTimer { kNone, kRetry, kSettle };

    void Send(PhoneBookChange::Kind kind, const std::vector<ContactGroupRecord>& groups);
    // Under lock_: queues a reload unless one is queued or waiting already. `settles`: it is sent
    // a request deadline after an answered reload, for the unanswered changes of that moment.
    void RequestReloadLocked(bool settles = false);
    // Under lock_: a change got no answer; what the reloads show is not final until it settles.
    void MarkUnsettledLocked();
    void OnReloadReply(const HttpRsp& reply);
    // Runs `work` on the UI thread if the session it was made in still runs then.
    void PostToUi(std::function<void(PhoneBookView&)> work);
    void OnReloadTimer();

    std::shared_ptr<CoreMailbox> mailbox_;
    PhoneBookWeb& web_;
    std::unique_ptr<DialTimers> timers_;
    const std::chrono::milliseconds firstReloadPause_;
    const std::chrono::milliseconds settlePause_;
    PhoneBookView* view_ = nullptr;  // UI thread only

    mutable std::mutex lock_;
    std::map<std::uint64_t, Pending> pending_;  // changes sent, by request id
    std::set<std::uint64_t> gone_;              // requests of an ended session
    std::uint64_t reloadId_ = 0;                // the reload queued, 0 for none
    ReloadTimer reloadTimer_ = ReloadTimer::kNone;
    int reloadAttempts_ = 0;  // unanswered reloads in a row
    unsigned session_ = 0;
    // Unanswered changes: each one counts up `unsettled_`; a reload that settles carries the
    // count of its moment (`reloadSettles_`, 0 for a reload that does not settle anything) and
    // settles only when no change went unanswered since.
    std::uint64_t unsettled_ = 0;
    std::uint64_t settled_ = 0;
    std::uint64_t settleFor_ = 0;      // the count the armed settle pause is for
    std::uint64_t reloadSettles_ = 0;  // the count the queued reload settles
    bool unsettledAtEnd_ = false;      // the session ended with a change that may still be carried out
};

// The web client's singleton as the phone book's request port, and one over a given client whose
// request deadline is `deadline` (0: the environment's, as the singleton's).
PhoneBookWeb& WebPhoneBook();
std::unique_ptr<PhoneBookWeb> PhoneBookWebOf(
    WebServerInterface& web, std::chrono::milliseconds deadline = std::chrono::milliseconds(0));
