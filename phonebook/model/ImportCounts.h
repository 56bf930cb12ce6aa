// What an import sends and what it tells the user: contacts the phone book already holds (the
// same name and phone, in any group) are not sent again, nor are repeats within the file; the
// user is told how many were imported, how many were left out as known, and how many records
// could not be read.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "web/WebRecords.h"

class ContactGroupModel;

// (name, phone) of every contact of the book, taken on the UI thread before an import starts.
using ContactKeys = std::set<std::pair<std::string, std::string>>;
ContactKeys KnownContacts(const ContactGroupModel& book);

struct ImportCounts {
    int taken = 0;    // sent in the add request
    int known = 0;    // left out: already in the book or earlier in the same file
    int skipped = 0;  // records that could not be read or had no phone
};

// Takes out of `groups` every contact whose name and phone `known` (or an earlier contact of
// these groups) holds; groups left empty go. Counts what stays and what went; `skipped` is the
// caller's.
ImportCounts LeaveOutKnownContacts(std::vector<ContactGroupRecord>& groups, const ContactKeys& known);

// "导入成功! 共导入3个联系人，2个已在通讯录中，1条记录未能导入。", or "没有导入新的联系人..." when
// none was taken.
std::string ImportSummaryText(const ImportCounts& counts);
