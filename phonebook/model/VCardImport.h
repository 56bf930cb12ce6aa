// Contacts from vCard files (2.1 with quoted-printable and CHARSET, 3.0, 4.0; folded lines), read
// through libvformat. Linux has no Outlook or Outlook Express address book: both imports read the
// vCard file those programs export, each with its own rules.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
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

// Bounds on what reaches the parser, whose time grows with the square of a line's length.
inline constexpr std::size_t kMaxVCardFileBytes = 32u << 20;
inline constexpr std::size_t kMaxVCardLineBytes = 1024;  // a property the import reads, with its folds
inline constexpr std::size_t kMaxVCardCardBytes = 16u << 10;
// Cards parsed at once (by count and by size).
inline constexpr std::size_t kVCardsPerParse = 500;
inline constexpr std::size_t kMaxVCardPartBytes = 256u << 10;
// The whole read of one file.
inline constexpr std::chrono::seconds kVCardReadTimeLimit{60};

// The cards the parser may see: CR LF lines, the properties the import reads, whole cards only.
struct FilteredCards {
    std::string text;
    std::vector<std::size_t> cardStarts;  // where each card begins in text
    int tooLongCards = 0;                 // cards left out for a line or a size beyond the bounds
};
FilteredCards FilterCards(std::string_view text);

enum class VCardReadStatus { kRead, kNoCard, kTooLarge, kTimedOut, kCancelled };

struct VCardReadControl {
    const std::atomic<bool>* cancelled = nullptr;
    // Cards parsed so far and in all, after each part (the reading thread).
    std::function<void(int done, int total)> progress;
    std::chrono::steady_clock::duration timeLimit = kVCardReadTimeLimit;
};

// Every card of the text (UTF-8 out), read a part at a time within the time limit.
VCardReadStatus ReadVCards(std::string_view text, std::vector<VCardContact>& cards,
                           const VCardReadControl& control);
// The same without a cancel; false when the text holds no readable card.
bool ReadVCards(std::string_view text, std::vector<VCardContact>& cards);

// The cards that have a phone, as one group record without a group id; e-mail only when asked.
ContactGroupRecord ContactsWithPhone(const std::vector<VCardContact>& cards, bool withEmail);

// How many cards the text holds ("BEGIN:VCARD" lines), readable or not.
int CountVCards(std::string_view text);

// What a vCard import read: the group to send (contacts with a phone, not yet in the book) and
// the counts for the user; any other status than kRead when nothing can be sent.
VCardReadStatus ReadVCardImport(const std::string& path, bool withEmail, const ContactKeys& known,
                                ContactGroupRecord& group, ImportCounts& counts,
                                const VCardReadControl& control = {});
// The box of a failed read: too large, too slow, or `noCardText`.
std::string VCardFailureText(VCardReadStatus status, const char* noCardText);

// The Outlook import, on the caller's thread: one box with the summary ("导入成功! 共导入..."
// when a contact was taken), then one add request when there is one. A file with no readable card
// is said in a box too; false then.
bool ImportOutlookContacts(const std::string& path, const AddContactsRequest& add, const ContactKeys& known);

// The address-book imports on a worker, so that the window stays responsive: one run at a time; a
// new start stops the previous run (which then sends nothing) and waits for it to end. Progress,
// the end and the boxes (the failure, or the summary after the add request) are posted to the UI
// thread. A cancelled run sends nothing and shows nothing.
enum class AddressBook { kOutlook, kOutlookExpress };

class VCardImportWorker {
public:
    using Post = std::function<void(std::function<void()>)>;
    // Called by a run after reading, before sending (tests hold a run there).
    using Checkpoint = std::function<void(const std::atomic<bool>& stopped)>;
    // On the UI thread: cards read so far and in all; `finished` once, before the run's box.
    using Listener = std::function<void(int done, int total, bool finished)>;

    VCardImportWorker(AddContactsRequest add, Post post);
    ~VCardImportWorker();
    VCardImportWorker(const VCardImportWorker&) = delete;
    VCardImportWorker& operator=(const VCardImportWorker&) = delete;

    // known: the book's contacts when the import starts (UI thread); they are not sent again.
    // The Outlook import sends no e-mail; the Outlook Express import does.
    void Start(const std::string& path, ContactKeys known = {},
               AddressBook book = AddressBook::kOutlookExpress);
    // Asks the running import to stop without waiting; it sends nothing after this returns.
    void Cancel();
    // Stops the running import and waits for it.
    void Stop();
    // Waits for the running import to finish on its own.
    void Wait();
    void SetCheckpoint(Checkpoint checkpoint) { checkpoint_ = std::move(checkpoint); }
    void SetListener(Listener listener);

private:
    void Run(std::string path, ContactKeys known, AddressBook book,
             std::shared_ptr<std::atomic<bool>> stopped);
    void Tell(int done, int total, bool finished);

    AddContactsRequest add_;
    Post post_;
    Checkpoint checkpoint_;
    std::shared_ptr<Listener> listener_;
    std::mutex sendLock_;  // a stopped run never sends after Stop has returned
    std::shared_ptr<std::atomic<bool>> stopped_;
    std::thread worker_;
};

inline constexpr const char* kOutlookExpressFailure = "程序无法导入outlook express联系人";
// A file chosen for the Outlook import that holds no readable card.
inline constexpr const char* kNoVCardText = "程序无法导入该文件。文件中没有可以读取的联系人名片（vCard）。";
inline constexpr const char* kVCardTooLargeText =
    "程序无法导入该文件。文件超过32MB，不是可以导入的名片（vCard）文件。通讯录没有改变。";
inline constexpr const char* kVCardTimedOutText =
    "程序无法导入该文件。读取名片超过了60秒，文件可能已损坏。通讯录没有改变。";
