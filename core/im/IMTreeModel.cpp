/*
 * Holds the contact tree's groups and rows in list order, lays them out top to bottom, and answers
 * hit tests, presses, hover and unread marks against that layout. GroupAt, RowAt and Press read
 * the rectangles stored by Layout, so Layout must run after rows or expansion change. Raw pointers
 * to the hovered row, the focus group and each group's selected row are reset by RemoveContactItem
 * and ClearHover.
 */
#include "core/im/IMTreeModel.h"

#include <charconv>

std::string IMContactGroup::Caption() const {
    return name + " [" + std::to_string(rows.size()) + "]";
}

// A collapsed group takes only its header: with 4 rows it is 27+4*25=127 pixels open and 27
// closed.
int IMContactGroup::Height() const {
    return IMTreeModel::kHeaderHeight +
           (expanded ? IMTreeModel::kRowHeight * static_cast<int>(rows.size()) : 0);
}

// Only one row per group carries selected: the old one is cleared unless it is the same row, and
// null clears the selection.
void IMContactGroup::Select(IMContactRow* row) {
    if (selectedRow && selectedRow != row) {
        selectedRow->selected = false;
    }
    selectedRow = row;
    if (row) {
        row->selected = true;
    }
}

IMTreeModel::IMTreeModel() {
    AddGroup(kDefaultGroup);
    AddGroup(kStrangerGroup);
}

// Names are unique: asking for an existing group returns it and adds nothing.
IMContactGroup* IMTreeModel::AddGroup(const std::string& name) {
    if (IMContactGroup* found = FindGroup(name)) {
        return found;
    }
    auto group = std::make_unique<IMContactGroup>();
    group->name = name;
    groups_.push_back(std::move(group));
    return groups_.back().get();
}

IMContactGroup* IMTreeModel::FindGroup(const std::string& name) {
    for (auto& group : groups_) {
        if (group->name == name) {
            return group.get();
        }
    }
    return nullptr;
}

// A null contact or one whose group does not exist is refused; duplicates are judged by record
// pointer, not by IM number.
bool IMTreeModel::AddContactItem(IMContact* contact) {
    IMContactGroup* group = contact ? FindGroup(contact->group) : nullptr;
    if (!group) {
        return false;
    }
    for (auto& row : group->rows) {
        if (row->contact == contact) {
            return false;
        }
    }
    auto row = std::make_unique<IMContactRow>();
    row->contact = contact;
    group->rows.push_back(std::move(row));
    return true;
}

bool IMTreeModel::RemoveContactItem(const IMContact& contact) {
    IMContactGroup* group = FindGroup(contact.group);
    if (!group) {
        return false;
    }
    // Matches by IM number within the contact's own group only; the selection and hover pointers
    // to the row are cleared and the unread count dropped before the erase frees it.
    for (auto it = group->rows.begin(); it != group->rows.end(); ++it) {
        if ((*it)->contact->id == contact.id) {
            IMContactRow* row = it->get();
            if (group->selectedRow == row) {
                group->selectedRow = nullptr;
            }
            if (hovered_ == row) {
                hovered_ = nullptr;
            }
            if (row->unread) {
                --unreadContacts_;
            }
            group->rows.erase(it);
            return true;
        }
    }
    return false;
}

// Searches every group in order and returns the first row with that IM number.
IMContactRow* IMTreeModel::FindContactItem(const std::string& imNumber) {
    for (auto& group : groups_) {
        for (auto& row : group->rows) {
            if (row->contact->id == imNumber) {
                return row.get();
            }
        }
    }
    return nullptr;
}

void IMTreeModel::MarkContactUnread(const std::string& imNumber) {
    IMContactRow* row = FindContactItem(imNumber);
    if (row && !row->unread) {
        row->unread = true;
        ++unreadContacts_;
    }
}

void IMTreeModel::ClearContactUnread(const std::string& imNumber) {
    IMContactRow* row = FindContactItem(imNumber);
    if (row && row->unread) {
        row->unread = false;
        // The wiggle phase is reset so a later mark starts it again from 0.
        row->wigglePhase = 0;
        --unreadContacts_;
    }
}

void IMTreeModel::MarkGroupUnread(const std::string& name) {
    if (IMContactGroup* group = FindGroup(name)) {
        group->unread = true;
    }
}

void IMTreeModel::ClearGroupUnread(const std::string& name) {
    IMContactGroup* group = FindGroup(name);
    if (!group) {
        return;
    }
    // Any row still unread keeps the group marked.
    for (auto& row : group->rows) {
        if (row->unread) {
            return;
        }
    }
    group->unread = false;
    group->blinkPhase = false;
}

void IMTreeModel::ClearHover() {
    if (hovered_) {
        hovered_->hover = false;
    }
    hovered_ = nullptr;
    if (focus_) {
        focus_->Select(nullptr);
    }
}

int IMTreeModel::Layout(int width) {
    // splice moves the stranger node to the end without copying, so row and group pointers stay
    // valid.
    for (auto it = groups_.begin(); it != groups_.end(); ++it) {
        if ((*it)->name == kStrangerGroup) {
            groups_.splice(groups_.end(), groups_, it);
            break;
        }
    }
    int top = 1;
    for (auto& group : groups_) {
        const int height = group->Height();
        // With width 300, an open group of 2 rows at top 1 spans 1..78, its rows 28..53 and 53..78
        // at x 19..298.
        group->rect = {1, top, width - 1, top + height};
        int i = 0;
        for (auto& row : group->rows) {
            if (group->expanded) {
                const int rowTop = top + kHeaderHeight + kRowHeight * i;
                row->rect = {1 + kRowIndent, rowTop, width - 2, rowTop + kRowHeight};
            } else {
                // Rows of a collapsed group get an empty rectangle, which Contains never matches.
                row->rect = {};
            }
            ++i;
        }
        top += height;
    }
    return top - 1;
}

void IMTreeModel::Tick() {
    for (auto& group : groups_) {
        // Blink toggles on every tick; wiggle cycles 0, 1, 2, 3.
        if (group->unread) {
            group->blinkPhase = !group->blinkPhase;
        }
        for (auto& row : group->rows) {
            if (row->unread) {
                row->wigglePhase = (row->wigglePhase + 1) % 4;
            }
        }
    }
}

IMContactGroup* IMTreeModel::GroupAt(int x, int y) {
    for (auto& group : groups_) {
        if (group->rect.Contains(x, y)) {
            return group.get();
        }
    }
    return nullptr;
}

IMContactRow* IMTreeModel::RowAt(int x, int y) {
    IMContactGroup* group = GroupAt(x, y);
    if (!group || !group->expanded) {
        return nullptr;
    }
    for (auto& row : group->rows) {
        if (row->rect.Contains(x, y)) {
            return row.get();
        }
    }
    return nullptr;
}

void IMTreeModel::SetFocusGroup(IMContactGroup* group) {
    if (focus_ && focus_ != group) {
        focus_->Select(nullptr);
    }
    focus_ = group;
}

IMContactRow* IMTreeModel::Press(int x, int y, bool clearUnread) {
    IMContactGroup* group = GroupAt(x, y);
    if (!group) {
        return nullptr;
    }
    if (clearUnread) {
        ClearGroupUnread(group->name);
    }
    IMContactRow* hit = nullptr;
    // The row index comes from the y offset, not from row rectangles: in a group at top 1, y=60
    // gives (60-1-27)/25=1, the second row; a press below the last row hits nothing and clears the
    // selection.
    if (y < group->rect.top + kHeaderHeight) {
        group->expanded = !group->expanded;
    } else {
        const int index = (y - group->rect.top - kHeaderHeight) / kRowHeight;
        int i = 0;
        for (auto& row : group->rows) {
            if (i++ == index) {
                hit = row.get();
            }
        }
        group->Select(hit);
    }
    // A header press also makes the group the focus group, clearing the previous focus group's
    // selection.
    SetFocusGroup(group);
    return hit;
}

bool IMTreeModel::Hover(int x, int y) {
    IMContactRow* row = RowAt(x, y);
    // The same row, or none both times: nothing to repaint.
    if (row == hovered_) {
        return false;
    }
    if (hovered_) {
        hovered_->hover = false;
    }
    hovered_ = row;
    if (row) {
        row->hover = true;
    }
    return true;
}

void IMTreeModel::SelectHovered() {
    if (!hovered_) {
        return;
    }
    // The owning group is found by a scan, since rows hold no pointer back to it.
    for (auto& group : groups_) {
        for (auto& row : group->rows) {
            if (row.get() == hovered_) {
                group->Select(hovered_);
                SetFocusGroup(group.get());
                return;
            }
        }
    }
}

void IMTreeModel::CollapseAll() {
    for (auto& group : groups_) {
        group->expanded = false;
    }
}

void IMTreeModel::Drop(int x, int y) {
    if (IMContactGroup* group = GroupAt(x, y)) {
        group->expanded = true;
    }
}

int IMTreeModel::PortraitImage(const IMContact& contact, const std::function<bool(int)>& hasImage) {
    int number = 0;
    const std::string& text = contact.portrait;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // A leading number must parse, be at least 1000 and be reported loaded by hasImage (an empty
    // function counts as not loaded): "1500" with 1500 loaded gives 1500, while "12" gives
    // kFemalePortrait for sex "1", else kDefaultPortrait.
    if (ec == std::errc() && text != "0" && number >= 1000 && hasImage && hasImage(number)) {
        return number;
    }
    return contact.sex == "1" ? kFemalePortrait : kDefaultPortrait;
}

std::string IMTreeModel::DisplayName(const IMContact& contact) {
    if (!contact.name.empty()) {
        return contact.name;
    }
    return contact.nickname.empty() ? contact.id : contact.nickname;
}

// Codes other than 0, 2, 3 and 5 give an empty word.
std::string IMTreeModel::PresenceWord(int presence) {
    switch (presence) {
        case 0:
            return "在线";
        case 2:
            return "离开";
        case 3:
            return "请勿打扰";
        case 5:
            return "离线";
        default:
            return {};
    }
}

std::string IMTreeModel::PortraitToolTip(const IMContact& contact) {
    return "IM：" + contact.id + " ( " + contact.nickname + " )\n状态：" + PresenceWord(contact.presence);
}

std::string IMTreeModel::SignatureToolTip(const IMContact& contact) {
    return contact.statusText.empty() ? std::string() : "个性签名:" + contact.statusText;
}
