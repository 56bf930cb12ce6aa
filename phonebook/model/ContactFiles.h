// Export to and import from files: the file side of the CSV codec, with the boxes the user sees.
// The imports send what they took in one add request; nothing is added to the window directly.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "web/WebRecords.h"

class ContactGroupModel;

using AddContactsRequest = std::function<void(const std::vector<ContactGroupRecord>&)>;

// Writes the book's CSV file (whole or not at all). A file that cannot be written is said in an
// error box; false then.
bool ExportContacts(const ContactGroupModel& book, const std::string& path);
// The program's own file: an unreadable file is said in a box (false); otherwise the add request
// goes out (even with no contact taken) and dropped lines are listed in a box.
bool ImportLocalContacts(const std::string& path, const AddContactsRequest& add);
// A QQ-mail export: the dropped lines' box first, then the add request when a contact was taken.
bool ImportQQMailContacts(const std::string& path, const AddContactsRequest& add);

// The default name of an exported file.
std::string ExportFileName(const std::string& userName);
