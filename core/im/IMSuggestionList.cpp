/*
 * Keeps the suggestion rows, formats their two text lines and maps content points to rows and
 * buttons; Hover stores the result in each row's flags so a repaint can show it.
 */
#include "core/im/IMSuggestionList.h"

// A linear scan by IM number, so each add costs one pass over the rows.
bool IMSuggestionList::AddCandidate(const IMContact& contact) {
    for (const IMSuggestionRow& row : rows_) {
        if (row.contact.id == contact.id) {
            return false;
        }
    }
    rows_.push_back(IMSuggestionRow{contact});
    return true;
}

std::string IMSuggestionList::Line1(const IMContact& contact) {
    return (contact.nickname.empty() ? std::string("未命名") : contact.nickname) + "  (" + contact.id + ")";
}

std::string IMSuggestionList::Line2(const IMContact& contact) {
    return contact.sex + " " + contact.email + " tel:" + contact.telephone;
}

TreeRect IMSuggestionList::RowRect(int index, int width) const {
    // Rows stack from y=1 with no gap: row 2 spans 141 to 211, and its right edge stops 10 pixels
    // short of the width.
    const int top = 1 + index * kRowHeight;
    return {1, top, width - 10, top + kRowHeight};
}

int IMSuggestionList::RowAt(int x, int y, int width) const {
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        if (RowRect(i, width).Contains(x, y)) {
            return i;
        }
    }
    return -1;
}

IMSuggestionList::Button IMSuggestionList::ButtonAt(int x, int y, int width) const {
    const int index = RowAt(x, y, width);
    if (index < 0) {
        return kNoButton;
    }
    const TreeRect row = RowRect(index, width);
    if (AddButton(row).Contains(x, y)) {
        return kAddButton;
    }
    return ChatButton(row).Contains(x, y) ? kChatButton : kNoButton;
}

bool IMSuggestionList::Hover(int x, int y, int width) {
    const int index = RowAt(x, y, width);
    const int button = ButtonAt(x, y, width);
    bool changed = false;
    // Every row is rewritten, so the row the pointer left loses its hover and its button in the
    // same pass.
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        IMSuggestionRow& row = rows_[static_cast<std::size_t>(i)];
        const bool hover = i == index;
        const int hoveredButton = hover ? button : 0;
        changed = changed || row.hover != hover || row.hoveredButton != hoveredButton;
        row.hover = hover;
        row.hoveredButton = hoveredButton;
    }
    return changed;
}
