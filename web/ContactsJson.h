// The phone book's JSON form "grps": a list of groups, each with its contacts.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

#include "web/WebRecords.h"

namespace WEB_INTERFACE {

// The "grps" array. Keys only when meaningful: "grpid" and "id" when above 0, "grpname" and
// "cons" when not empty, "name" and "phone" always, "email"/"qq"/"msn" when not empty or when
// allFields (modifying sends all three). "fname" and "lname" are never sent.
Json::Value WriteContactGroups(const std::vector<ContactGroupRecord>& groups, bool allFields);

// Appends the groups of a reply's "grps" (grpid, and per contact id and the seven texts).
// False, with the list unchanged, when the body is not JSON; throws JsonTypeError for a member
// of the wrong type (the groups read before it stay appended).
bool ReadContactGroups(const std::string& body, std::vector<ContactGroupRecord>& groups);
bool ReadContactGroups(const Json::Value& root, std::vector<ContactGroupRecord>& groups);

}  // namespace WEB_INTERFACE
