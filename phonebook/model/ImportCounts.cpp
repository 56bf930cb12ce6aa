// Leaving known contacts out of an import, and the summary the user sees.
#include "phonebook/model/ImportCounts.h"

#include "phonebook/model/ContactGroupModel.h"

// A pair held by two groups of the book appears once, since the set keeps each (name, phone) only
// once.
ContactKeys KnownContacts(const ContactGroupModel& book) {
    ContactKeys keys;
    for (const auto& group : book.Groups()) {
        for (const auto& row : group->contacts) {
            keys.emplace(row->record.name, row->record.phone);
        }
    }
    return keys;
}

ImportCounts LeaveOutKnownContacts(std::vector<ContactGroupRecord>& groups, const ContactKeys& known) {
    ImportCounts counts;
    // The copy grows with every contact taken, so a later repeat anywhere in these groups counts
    // as known, while `known` stays unchanged.
    ContactKeys seen = known;
    for (ContactGroupRecord& group : groups) {
        std::vector<ContactRecord> kept;
        for (ContactRecord& contact : group.cons) {
            if (seen.emplace(contact.name, contact.phone).second) {
                kept.push_back(std::move(contact));
                ++counts.taken;
            } else {
                ++counts.known;
            }
        }
        group.cons = std::move(kept);
    }
    // Groups whose every contact was left out are dropped, so `groups` may end up empty.
    std::erase_if(groups, [](const ContactGroupRecord& g) { return g.cons.empty(); });
    return counts;
}

std::string ImportSummaryText(const ImportCounts& counts) {
    std::string text = counts.taken > 0 ? "导入成功! 共导入" + std::to_string(counts.taken) + "个联系人"
                                        : std::string("没有导入新的联系人");
    // Each clause is added only for a non-zero count: taken 3, known 2, skipped 0 gives the
    // success text, the known clause, then "。".
    if (counts.known > 0) {
        text += "，" + std::to_string(counts.known) + "个已在通讯录中，未重复导入";
    }
    if (counts.skipped > 0) {
        text += "，" + std::to_string(counts.skipped) + "条记录未能导入";
    }
    return text + "。";
}
