// The phone book's groups and rows.
#include "phonebook/model/ContactGroupModel.h"

#include <algorithm>

// Offsets are measured from the group's top with inclusive bounds. With top 1, y 28 gives offset
// 27, a header hit; y 29 gives 28, which is at most 27 + 22 = 49, so it hits the first row. Rows
// are matched whether or not the group is expanded.
ContactItem* ContactGroupItem::HitTest(int y) {
    const int offset = y - top;
    if (offset <= kHeaderHeight) {
        expanded = !expanded;
        return nullptr;
    }
    int index = 0;
    for (const auto& row : contacts) {
        if (offset <= kHeaderHeight + kRowHeight * (index + 1)) {
            // The previous row loses its flag before the new one takes it, so at most one row in
            // the group is flagged.
            if (selected && selected != row.get()) {
                selected->selected = false;
            }
            row->selected = true;
            selected = row.get();
            return row.get();
        }
        ++index;
    }
    return nullptr;
}

ContactItem* ContactGroupItem::ContactAtY(int y) const {
    if (!expanded) {
        return nullptr;
    }
    int index = 0;
    for (const auto& row : contacts) {
        const int rowTop = RowTop(index);
        // Half-open bounds from RowTop: with top 1, row 0 holds y from 28 up to but not including
        // 50.
        if (y >= rowTop && y < rowTop + kRowHeight) {
            return row.get();
        }
        ++index;
    }
    return nullptr;
}

void ContactGroupItem::ClearSelection() {
    if (selected) {
        selected->selected = false;
    }
    selected = nullptr;
}

void ContactGroupModel::AddDefaultGroups() {
    // Only an empty book gets the defaults, so calling it again after the constructor adds
    // nothing.
    if (!groups_.empty()) {
        return;
    }
    // Display order differs from id order: 好友 comes first although its id is 2.
    AddGroup("好友", 2);
    AddGroup("家人", 1);
    AddGroup("同事", 3);
    AddGroup("同学", 4);
    AddGroup("网友", 5);
    AddGroup("其它", 6);
}

void ContactGroupModel::AddGroup(const std::string& name, int id) {
    auto group = std::make_unique<ContactGroupItem>();
    group->name = name;
    group->id = id;
    groups_.push_back(std::move(group));
}

ContactGroupItem* ContactGroupModel::FindGroupById(int id) const {
    for (const auto& group : groups_) {
        if (group->id == id) {
            return group.get();
        }
    }
    // An unknown id falls back to the last group, so callers get null only when there are no
    // groups at all.
    return groups_.empty() ? nullptr : groups_.back().get();
}

ContactGroupItem* ContactGroupModel::FindGroupByName(const std::string& name) const {
    for (const auto& group : groups_) {
        if (group->name == name) {
            return group.get();
        }
    }
    return nullptr;
}

namespace {

// The row takes a copy of the record; a null group adds nothing and gives false.
bool Append(ContactGroupItem* group, const ContactRecord& record) {
    if (!group) {
        return false;
    }
    auto row = std::make_unique<ContactItem>();
    row->record = record;
    group->contacts.push_back(std::move(row));
    return true;
}

}  // namespace

bool ContactGroupModel::AddContactToGroup(int id, const ContactRecord& record) {
    return Append(FindGroupById(id), record);
}

bool ContactGroupModel::AddContactToGroupByName(const std::string& name, const ContactRecord& record) {
    return Append(FindGroupByName(name), record);
}

void ContactGroupModel::RemoveSelectedContact() {
    if (!current || !current->selected) {
        return;
    }
    ContactItem* row = current->selected;
    // The hovered and pressed pointers are cleared before the erase destroys the row, so neither
    // is left pointing at freed memory.
    if (hovered == row) {
        hovered = nullptr;
    }
    if (pressed == row) {
        pressed = nullptr;
    }
    current->selected = nullptr;
    current->contacts.remove_if(
        [row](const std::unique_ptr<ContactItem>& item) { return item.get() == row; });
}

void ContactGroupModel::MergeContactGroups(const std::vector<ContactGroupRecord>& groups) {
    for (const ContactGroupRecord& replyGroup : groups) {
        for (const ContactRecord& contact : replyGroup.cons) {
            // Because of the fallback, a reply group with an unknown id lands in the last group;
            // null, and the return that ends the whole merge, come only with no groups.
            ContactGroupItem* group = FindGroupById(replyGroup.grpid);
            if (!group) {
                return;
            }
            // Duplicates are looked for only in the target group, by contact id; a contact already
            // in another group is appended again.
            const bool known = std::any_of(group->contacts.begin(), group->contacts.end(),
                                           [&](const auto& row) { return row->record.id == contact.id; });
            if (!known) {
                Append(group, contact);
            }
        }
    }
}

void ContactGroupModel::ReplaceContactGroups(const std::vector<ContactGroupRecord>& groups) {
    // The selected id is saved before the clear below destroys the rows; an id of 0 means nothing
    // is reselected.
    const ContactItem* selected = SelectedContact();
    const int selectedId = selected ? selected->record.id : 0;
    hovered = nullptr;
    pressed = nullptr;
    for (const auto& group : groups_) {
        group->selected = nullptr;
        group->contacts.clear();
    }
    MergeContactGroups(groups);
    if (!current || !selected || selectedId == 0) {
        return;
    }
    // Only the current group is searched, so a selected contact that moved to another group stays
    // unselected.
    for (const auto& row : current->contacts) {
        if (row->record.id == selectedId) {
            row->selected = true;
            current->selected = row.get();
            return;
        }
    }
}

ContactItem* ContactGroupModel::FindContact(int contactId, ContactGroupItem** group) const {
    for (const auto& g : groups_) {
        for (const auto& row : g->contacts) {
            if (row->record.id == contactId) {
                if (group) {
                    *group = g.get();
                }
                return row.get();
            }
        }
    }
    return nullptr;
}

bool ContactGroupModel::IsNumberInPhoneBook(const std::string& number) const {
    for (const auto& group : groups_) {
        for (const auto& row : group->contacts) {
            if (row->record.phone == number) {
                return true;
            }
        }
    }
    return false;
}

// Example: with the first group expanded with 3 rows, it gets top 1 and height 27 + 66 = 93; a
// collapsed second group gets top 94 and height 27; y ends at 121 and 120 is returned.
int ContactGroupModel::Layout() {
    int y = 1;
    for (const auto& group : groups_) {
        group->top = y;
        group->height =
            ContactGroupItem::kHeaderHeight +
            (group->expanded ? ContactGroupItem::kRowHeight * static_cast<int>(group->contacts.size()) : 0);
        y += group->height;
    }
    return y - 1;
}

ContactGroupItem* ContactGroupModel::GroupAtY(int y) const {
    for (const auto& group : groups_) {
        // Half-open, like the rows: y equal to top + height belongs to the next group.
        if (y >= group->top && y < group->top + group->height) {
            return group.get();
        }
    }
    return nullptr;
}

bool ContactGroupModel::CollapseAll() {
    bool any = false;
    for (const auto& group : groups_) {
        // Read before it is cleared, so the result reports the state before the call.
        any = any || group->expanded;
        group->expanded = false;
    }
    return any;
}

ContactMenuState ContactGroupModel::MenuState() const {
    ContactMenuState state;
    const bool row = SelectedContact() != nullptr;
    // The row commands need a selected row; a new contact needs only a current group.
    state.call = state.sms = state.modify = state.remove = row;
    state.newContact = current != nullptr;
    return state;
}

void ContactGroupModel::SelectGroup(ContactGroupItem* g) {
    // A click within the same group keeps its selection, and the check on previous->selected skips
    // groups with nothing selected.
    if (previous && previous != g && previous->selected) {
        previous->ClearSelection();
    }
    current = previous = g;
}

bool ContactGroupModel::MoveSelectedContact(ContactGroupItem* target, ContactGroupRecord& move) {
    ContactItem* row = SelectedContact();
    if (!target || target == current || !row) {
        return false;
    }
    // The record is copied because RemoveSelectedContact destroys the row that holds it.
    const ContactRecord copy = row->record;
    // The row is added by the target's name, so the target's group keeps the row if the removal
    // below has nothing to remove.
    if (!AddContactToGroupByName(target->name, copy)) {
        return false;
    }
    RemoveSelectedContact();
    // The out-parameter is reset, so whatever the caller passed in is not carried into the
    // request.
    move = ContactGroupRecord{};
    move.grpid = target->id;
    move.cons = {copy};
    return true;
}
