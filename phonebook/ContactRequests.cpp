// The phone book's requests through the web client.
#include "phonebook/ContactRequests.h"

#include "web/WebServerInterface.h"

namespace {

// Each request is passed unchanged to the web client singleton; nothing is queued, checked or
// answered here.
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

// A function-local static built on the first call, so every caller gets the same object for the
// rest of the program's life.
ContactRequests& WebContactRequests() {
    static WebRequests requests;
    return requests;
}
