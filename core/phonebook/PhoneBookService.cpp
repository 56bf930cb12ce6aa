// The phone-book service: requests out through the web client, replies in through the mailbox.
#include "core/phonebook/PhoneBookService.h"

#include <cassert>

#include "app/Log.h"
#include "core/CoreMailbox.h"
#include "web/HttpRsp.h"
#include "web/JsonResponses.h"
#include "web/WebServerInterface.h"

namespace {

class WebRequests : public ContactRequests {
public:
    void AddContacts(const std::vector<ContactGroupRecord>& groups) override {
        WebServerInterface::GetInstance().AddContacts(groups);
    }
    void ModifyContacts(const std::vector<ContactGroupRecord>& groups) override {
        WebServerInterface::GetInstance().ModifyContacts(groups);
    }
    void DeleteContacts(const std::vector<ContactGroupRecord>& groups) override {
        WebServerInterface::GetInstance().DeleteContacts(groups);
    }
};

}  // namespace

ContactRequests& WebPhoneBook() {
    static WebRequests requests;
    return requests;
}

PhoneBookService::PhoneBookService(std::shared_ptr<CoreMailbox> mailbox, ContactRequests& web)
    : mailbox_(std::move(mailbox)), web_(web) {}

PhoneBookService::~PhoneBookService() {
    DetachAll();
}

void PhoneBookService::AttachView(PhoneBookView* view) {
    assert(mailbox_->OnOwnerThread() && "the phone book's view is attached on the UI thread");
    view_ = view;
}

void PhoneBookService::AddContacts(const std::vector<ContactGroupRecord>& groups) {
    web_.AddContacts(groups);
}

void PhoneBookService::ModifyContacts(const std::vector<ContactGroupRecord>& groups) {
    web_.ModifyContacts(groups);
}

void PhoneBookService::DeleteContacts(const std::vector<ContactGroupRecord>& groups) {
    web_.DeleteContacts(groups);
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

bool PhoneBookService::Route(const HttpRsp& reply) {
    if (reply.type != HTTP_REQ_JSON_CONTACTS) {
        return false;
    }
    if (!reply.ok) {
        // The local change (edit, removal, move) stays; a failed add is never shown.
        const auto* json = dynamic_cast<const WEB_INTERFACE::IJsonResponse*>(&reply);
        LogError(
            "CContGrpWnd::OnTrigger()",
            "Phone book request " + std::to_string(json ? json->subType : 0) + " failed: " + reply.errorText);
        return true;
    }
    const auto* groups = dynamic_cast<const WEB_INTERFACE::IJsonDownloadContactsResponse*>(&reply);
    if (!groups) {
        return true;  // modify and delete: nothing to show
    }
    // The reply lives only during this call: the UI thread gets a copy of its groups.
    mailbox_->Post(UiTask{[this, copy = groups->groups] { Deliver(copy); }});
    return true;
}

void PhoneBookService::Deliver(const std::vector<ContactGroupRecord>& groups) {
    if (view_) {
        view_->MergeContactGroups(groups);
    }
}
