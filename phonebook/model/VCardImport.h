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

// The Outlook import: on the caller's thread; "导入成功!" when a contact was taken, then one add
// request. Nothing is reported when the file gives no contact.
bool ImportOutlookContacts(const std::string& path, const AddContactsRequest& add);

// The Outlook Express import, on a worker: one run at a time; a new start stops the previous run
// (which then sends nothing) and waits for it to end. Boxes are posted to the UI thread.
class OutlookExpressImport {
public:
    using Post = std::function<void(std::function<void()>)>;
    // Called by a run after reading, before sending (tests hold a run there).
    using Checkpoint = std::function<void(const std::atomic<bool>& stopped)>;

    OutlookExpressImport(AddContactsRequest add, Post post);
    ~OutlookExpressImport();
    OutlookExpressImport(const OutlookExpressImport&) = delete;
    OutlookExpressImport& operator=(const OutlookExpressImport&) = delete;

    void Start(const std::string& path);
    // Stops the running import and waits for it.
    void Stop();
    // Waits for the running import to finish on its own.
    void Wait();
    void SetCheckpoint(Checkpoint checkpoint) { checkpoint_ = std::move(checkpoint); }

private:
    void Run(std::string path, std::shared_ptr<std::atomic<bool>> stopped);

    AddContactsRequest add_;
    Post post_;
    Checkpoint checkpoint_;
    std::mutex sendLock_;  // a stopped run never sends after Stop has returned
    std::shared_ptr<std::atomic<bool>> stopped_;
    std::thread worker_;
};

inline constexpr const char* kOutlookExpressFailure = "程序无法导入outlook express联系人";
