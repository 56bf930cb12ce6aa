// The people-you-may-know list without its window: rows deduplicated by IM number, their two
// text lines, their geometry (70-pixel rows with a chat and an add button) and hit tests in
// content coordinates. Rows are only ever added.
#pragma once

#include <string>
#include <vector>

#include "core/im/IMTreeModel.h"
#include "im/session/IMContact.h"

struct IMSuggestionRow {
    IMContact contact;  // nickname, IM number and telephone only
    bool hover = false;
    int hoveredButton = 0;  // 0 none, 1 add, 2 chat
};

class IMSuggestionList {
public:
    static constexpr int kRowHeight = 70;
    enum Button { kNoButton = 0, kAddButton = 1, kChatButton = 2 };

    // False (nothing added) when a row has that IM number already.
    bool AddCandidate(const IMContact& contact);
    const std::vector<IMSuggestionRow>& Rows() const { return rows_; }
    std::vector<IMSuggestionRow>& Rows() { return rows_; }

    // "<nickname or 未命名>  (<IM number>)" and "<sex> <email> tel:<telephone>".
    static std::string Line1(const IMContact& contact);
    static std::string Line2(const IMContact& contact);

    // Row i for a list of the given width (the scroll thumb's width taken off when shown).
    TreeRect RowRect(int index, int width) const;
    static TreeRect ChatButton(const TreeRect& row) {
        return {row.right - 150, row.top + 12, row.right - 100, row.top + 32};
    }
    static TreeRect AddButton(const TreeRect& row) {
        return {row.right - 90, row.top + 12, row.right - 40, row.top + 32};
    }
    int ContentHeight() const { return static_cast<int>(rows_.size()) * kRowHeight + 10; }

    // The row (or -1) and the button under a content point.
    int RowAt(int x, int y, int width) const;
    Button ButtonAt(int x, int y, int width) const;
    // Marks the row and button under the point; true when something changed.
    bool Hover(int x, int y, int width);

private:
    std::vector<IMSuggestionRow> rows_;
};
