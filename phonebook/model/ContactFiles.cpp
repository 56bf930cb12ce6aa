// Contact export and the two CSV imports, as files.
#include "phonebook/model/ContactFiles.h"

#include <cerrno>
#include <cstring>

#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "phonebook/model/ContactCsv.h"
#include "platform/AtomicFile.h"

namespace {

constexpr const char* kCaption = "Quillo";

bool ReadForImport(const std::string& path, std::string& bytes) {
    errno = 0;
    if (platform::ReadWholeFile(path, bytes)) {
        return true;
    }
    ShowMessageBox(std::string("程序无法导入该文件。") + std::strerror(errno ? errno : ENOENT), kCaption,
                   MB_ICONERROR);
    return false;
}

}  // namespace

std::string ExportFileName(const std::string& userName) {
    return "Quillo_" + userName + ".csv";
}

bool ExportContacts(const ContactGroupModel& book, const std::string& path) {
    errno = 0;
    if (platform::WriteFileAtomically(path, WriteContactCsv(book), 0644)) {
        return true;
    }
    const std::string reason = std::strerror(errno ? errno : EIO);
    LogError("ExportContacts()", "Cannot write " + path + ": " + reason);
    ShowMessageBox("程序无法导出通讯录文件。" + reason, kCaption, MB_ICONERROR);
    return false;
}

bool ImportLocalContacts(const std::string& path, const AddContactsRequest& add) {
    std::string bytes;
    if (!ReadForImport(path, bytes)) {
        return false;
    }
    const ContactImport read = ReadContactCsv(bytes);
    add(read.groups);
    if (!read.failures.empty()) {
        ShowMessageBox(read.failures, kCaption, MB_ICONERROR);
    }
    return true;
}

bool ImportQQMailContacts(const std::string& path, const AddContactsRequest& add) {
    std::string bytes;
    if (!ReadForImport(path, bytes)) {
        return false;
    }
    const ContactImport read = ReadQQMailCsv(bytes);
    if (!read.failures.empty()) {
        ShowMessageBox(read.failures, kCaption, MB_ICONERROR);
    }
    if (!read.groups.empty()) {
        add(read.groups);
    }
    return true;
}
