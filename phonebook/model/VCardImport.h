// Contacts from vCard files (2.1 with quoted-printable and CHARSET, 3.0, 4.0; folded lines), read
// through libvformat. Linux has no Outlook or Outlook Express address book: both imports read the
// vCard file those programs export, each with its own rules.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "phonebook/model/ContactFiles.h"

struct VCardContact {
    std::string name;
    std::string email;
    std::string mobile, home, business;
    // Mobile if any, else home, else business.
    std::string Phone() const;
};

// Every card of the text (UTF-8 out); false when the text holds no readable card.
bool ReadVCards(std::string_view text, std::vector<VCardContact>& cards);

// The cards that have a phone, as one group record without a group id; e-mail only when asked.
ContactGroupRecord ContactsWithPhone(const std::vector<VCardContact>& cards, bool withEmail);

// How many cards the text holds ("BEGIN:VCARD" lines), readable or not.
int CountVCards(std::string_view text);

// What a vCard import read: the group to send (contacts with a phone, not yet in the book) and
// the counts for the user. False when the file holds no readable card.
bool ReadVCardImport(const std::string& path, bool withEmail, const ContactKeys& known,
                     ContactGroupRecord& group, ImportCounts& counts);

// The Outlook import, on the caller's thread: one box with the summary ("导入成功! 共导入..."
// when a contact was taken), then one add request when there is one. A file with no readable card
// is said in a box too; false then.
bool ImportOutlookContacts(const std::string& path, const AddContactsRequest& add, const ContactKeys& known);

// The Outlook Express import, on a worker: one run at a time; a new start stops the previous run
// (which then sends nothing) and waits for it to end. Boxes (the failure, or the summary after the
// add request) are posted to the UI thread.
class OutlookExpressImport {
public:
    using Post = std::function<void(std::function<void()>)>;
    // Called by a run after reading, before sending (tests hold a run there).
    using Checkpoint = std::function<void(const std::atomic<bool>& stopped)>;

    OutlookExpressImport(AddContactsRequest add, Post post);
    ~OutlookExpressImport();
    OutlookExpressImport(const OutlookExpressImport&) = delete;
    OutlookExpressImport& operator=(const OutlookExpressImport&) = delete;

    // known: the book's contacts when the import starts (UI thread); they are not sent again.
    void Start(const std::string& path, ContactKeys known = {});
    // Stops the running import and waits for it.
    void Stop();
    // Waits for the running import to finish on its own.
    void Wait();
    void SetCheckpoint(Checkpoint checkpoint) { checkpoint_ = std::move(checkpoint); }

private:
    void Run(std::string path, ContactKeys known, std::shared_ptr<std::atomic<bool>> stopped);

    AddContactsRequest add_;
    Post post_;
    Checkpoint checkpoint_;
    std::mutex sendLock_;  // a stopped run never sends after Stop has returned
    std::shared_ptr<std::atomic<bool>> stopped_;
    std::thread worker_;
};

inline constexpr const char* kOutlookExpressFailure = "程序无法导入outlook express联系人";
// A file chosen for the Outlook import that holds no readable card.
inline constexpr const char* kNoVCardText = "程序无法导入该文件。文件中没有可以读取的联系人名片（vCard）。";
