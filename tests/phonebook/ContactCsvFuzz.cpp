// The CSV readers take any bytes without crashing, and whatever the own-file reader takes is
// written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "phonebook/model/ContactCsv.h"
#include "phonebook/model/ContactGroupModel.h"

namespace {

// A book holding the imported groups (ids made distinct so that the merge keeps every row).
void Fill(ContactGroupModel& book, const ContactImport& read) {
    int id = 1;
    for (ContactGroupRecord group : read.groups) {
        for (ContactRecord& contact : group.cons) {
            contact.id = id++;
        }
        book.MergeContactGroups({group});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ReadQQMailCsv(bytes);
    ContactGroupModel first;
    Fill(first, ReadContactCsv(bytes));
    const std::string written = WriteContactCsv(first);
    const ContactImport again = ReadContactCsv(written);
    ContactGroupModel second;
    Fill(second, again);
    if (!again.failures.empty() || WriteContactCsv(second) != written) {
        std::abort();
    }
    return 0;
}
