// Export to and import from files: the file side of the CSV codec, with the boxes the user sees.
// The imports send what they took in one add request; nothing is added to the window directly.
// Contacts the book already holds are not sent again, and every import ends with a box that says
// how many were imported, left out and not readable.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "phonebook/model/ImportCounts.h"
#include "web/WebRecords.h"

class ContactGroupModel;

using AddContactsRequest = std::function<void(const std::vector<ContactGroupRecord>&)>;

// Writes the book's CSV file (whole or not at all) and says where it went and how many contacts
// it holds. A file that cannot be written is said in an error box; false then.
bool ExportContacts(const ContactGroupModel& book, const std::string& path);
// The program's own file: an unreadable file is said in a box (false); otherwise the add request
// goes out (even with no contact taken), then one box: the dropped lines listed (error icon) or
// the summary.
bool ImportLocalContacts(const std::string& path, const AddContactsRequest& add, const ContactKeys& known);
// A QQ-mail export: the box first (the dropped lines' list, or the summary), then the add request
// when a contact was taken.
bool ImportQQMailContacts(const std::string& path, const AddContactsRequest& add, const ContactKeys& known);

// The default name of an exported file.
std::string ExportFileName(const std::string& userName);

// The text of the export's box: where the file went and how many contacts it holds.
std::string ExportDoneText(const std::string& path, int contacts);
