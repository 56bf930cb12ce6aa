// The phone-book service: the phone book's way to the web back end and back. The windows send
// their requests here (it is their ContactRequests); the back end's replies are read on the web
// worker, where they live, and the groups of a download or add reply reach the phone book window
// on the UI thread through the core's mailbox, as copied records.
//
// Threads:
//   any thread   AddContacts / ModifyContacts / DeleteContacts (the web client queues them)
//   web worker   OnTrigger: reads the reply, posts the groups
//   UI thread    AttachView, and the view's MergeContactGroups
#pragma once

#include <memory>
#include <vector>

#include "app/MsgTrigger.h"
#include "core/phonebook/ContactRequests.h"
#include "web/WebRecords.h"

class CoreMailbox;
class HttpRsp;

// What the phone book window does with the back end's replies (UI thread).
class PhoneBookView {
public:
    virtual ~PhoneBookView() = default;
    // The groups of a successful download or add reply.
    virtual void MergeContactGroups(const std::vector<ContactGroupRecord>& groups) = 0;
};

class PhoneBookService : public ContactRequests, public CMsgReceiver {
public:
    // `web` sends the requests (the web client, or a fake in tests).
    PhoneBookService(std::shared_ptr<CoreMailbox> mailbox, ContactRequests& web);
    ~PhoneBookService() override;
    PhoneBookService(const PhoneBookService&) = delete;
    PhoneBookService& operator=(const PhoneBookService&) = delete;

    // UI thread. Null detaches: replies that come later are dropped.
    void AttachView(PhoneBookView* view);

    // ContactRequests (any thread).
    void AddContacts(const std::vector<ContactGroupRecord>& groups) override;
    void ModifyContacts(const std::vector<ContactGroupRecord>& groups) override;
    void DeleteContacts(const std::vector<ContactGroupRecord>& groups) override;

    // Web worker: the phone book's replies; true when the reply was one.
    bool Route(const HttpRsp& reply);
    bool OnTrigger(int kind, void* payload, int reserved) override;

private:
    // UI thread: the view of the moment gets the groups.
    void Deliver(const std::vector<ContactGroupRecord>& groups);

    std::shared_ptr<CoreMailbox> mailbox_;
    ContactRequests& web_;
    PhoneBookView* view_ = nullptr;  // UI thread only
};

// The web client's singleton as the phone book's request port.
ContactRequests& WebPhoneBook();
