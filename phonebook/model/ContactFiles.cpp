// Contact export and the two CSV imports, as files.
#include "phonebook/model/ContactFiles.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "phonebook/model/ContactCsv.h"
#include "phonebook/model/ContactGroupModel.h"
#include "platform/AtomicFile.h"

namespace {

constexpr const char* kCaption = "Quillo";

bool ReadForImport(const std::string& path, std::string& bytes) {
    // errno is cleared first so that a failure which sets none is reported as ENOENT instead of a
    // stale code.
    errno = 0;
    if (platform::ReadWholeFile(path, bytes)) {
        return true;
    }
    ShowMessageBox(std::string("程序无法导入该文件。") + std::strerror(errno ? errno : ENOENT), kCaption,
                   MB_ICONERROR);
    return false;
}

// A vCard chosen in a CSV import: said as such, not listed line by line.
bool LooksLikeVCard(const std::string& bytes) {
    // Only the first 4096 bytes are looked at, upper-cased so that a lower-case "begin:vcard"
    // matches too.
    std::string head = bytes.substr(0, 4096);
    for (char& c : head) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return head.find("BEGIN:VCARD") != std::string::npos;
}

constexpr const char* kVCardGivenText =
    "程序无法导入该文件。这是名片（vCard）文件，不是通讯录CSV文件：请用“从Outlook导入”导入名片文件。";

// One box per import: the dropped lines (error icon, with the summary after them) or the summary.
void ShowImportOutcome(const std::string& failures, const ImportCounts& counts) {
    if (!failures.empty()) {
        // The dropped lines come first, then a blank line and the summary, all in one error box.
        ShowMessageBox(failures + "\r\n\r\n" + ImportSummaryText(counts), kCaption, MB_ICONERROR);
    } else {
        ShowMessageBox(ImportSummaryText(counts), kCaption, MB_ICONINFORMATION);
    }
}

}  // namespace

std::string ExportFileName(const std::string& userName) {
    return "Quillo_" + userName + ".csv";
}

std::string ExportDoneText(const std::string& path, int contacts) {
    return "通讯录已导出（" + std::to_string(contacts) + "个联系人），文件保存在：\r\n" + path;
}

bool ExportContacts(const ContactGroupModel& book, const std::string& path) {
    // Cleared for the same reason as in ReadForImport; EIO is reported when the write sets no
    // errno.
    errno = 0;
    if (platform::WriteFileAtomically(path, WriteContactCsv(book), 0644)) {
        // The count is taken from the book after the write, over all groups.
        int contacts = 0;
        for (const auto& group : book.Groups()) {
            contacts += static_cast<int>(group->contacts.size());
        }
        ShowMessageBox(ExportDoneText(path, contacts), kCaption, MB_ICONINFORMATION);
        return true;
    }
    const std::string reason = std::strerror(errno ? errno : EIO);
    LogError("ExportContacts()", "Cannot write " + path + ": " + reason);
    ShowMessageBox("程序无法导出通讯录文件。" + reason, kCaption, MB_ICONERROR);
    return false;
}

bool ImportLocalContacts(const std::string& path, const AddContactsRequest& add, const ContactKeys& known) {
    std::string bytes;
    if (!ReadForImport(path, bytes)) {
        return false;
    }
    ContactImport read = ReadContactCsv(bytes);
    // The vCard box replaces the usual outcome only when nothing was taken and some line was
    // dropped; then no add request is sent.
    if (read.groups.empty() && read.dropped > 0 && LooksLikeVCard(bytes)) {
        ShowMessageBox(kVCardGivenText, kCaption, MB_ICONERROR);
        return false;
    }
    ImportCounts counts = LeaveOutKnownContacts(read.groups, known);
    // The number of unreadable lines goes in as the skipped count next to what
    // LeaveOutKnownContacts reports.
    counts.skipped = read.dropped;
    // The request is sent even when read.groups is empty.
    add(read.groups);
    ShowImportOutcome(read.failures, counts);
    return true;
}

bool ImportQQMailContacts(const std::string& path, const AddContactsRequest& add, const ContactKeys& known) {
    std::string bytes;
    if (!ReadForImport(path, bytes)) {
        return false;
    }
    ContactImport read = ReadQQMailCsv(bytes);
    ImportCounts counts = LeaveOutKnownContacts(read.groups, known);
    counts.skipped = read.dropped;
    // Unlike the local import, there is no vCard check, and the box is shown before the request,
    // which is sent only when a group remains.
    ShowImportOutcome(read.failures, counts);
    if (!read.groups.empty()) {
        add(read.groups);
    }
    return true;
}
