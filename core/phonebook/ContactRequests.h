// The phone book's requests to the web back end, behind an interface so that the windows can be
// tested without one. Each call queues one request and returns at once; any thread may call
// (an address-book import sends from its worker).
#pragma once

#include <vector>

#include "web/WebRecords.h"

class ContactRequests {
public:
    virtual ~ContactRequests() = default;
    virtual void AddContacts(const std::vector<ContactGroupRecord>& groups) = 0;
    virtual void ModifyContacts(const std::vector<ContactGroupRecord>& groups) = 0;
    virtual void DeleteContacts(const std::vector<ContactGroupRecord>& groups) = 0;
    // A contact dragged to another group: a modify request with the target group's id, which the
    // user is told about as a move when it fails.
    virtual void MoveContacts(const std::vector<ContactGroupRecord>& groups) { ModifyContacts(groups); }
};
