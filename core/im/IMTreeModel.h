// The contact tree without its window: groups of contact rows, their layout in content
// coordinates (client coordinates plus the scroll position), hit tests, selection, hover and the
// unread marks. The window (IMContGrpWnd) paints what this holds; everything runs on the UI thread.
// Rows point at the panel's IMContact records and never own them.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>

#include "im/session/IMContact.h"

struct TreeRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

struct IMContactRow {
    IMContact* contact = nullptr;
    TreeRect rect;
    int wigglePhase = 0;
    bool unread = false;
    bool selected = false;
    bool hover = false;
};

struct IMContactGroup {
    std::string name;
    std::list<std::unique_ptr<IMContactRow>> rows;
    bool expanded = false;
    IMContactRow* selectedRow = nullptr;
    TreeRect rect;
    bool unread = false;
    bool blinkPhase = false;

    // "<name> [<rows>]".
    std::string Caption() const;
    int Height() const;
    void Select(IMContactRow* row);
};

class IMTreeModel {
public:
    static constexpr int kHeaderHeight = 27;
    static constexpr int kRowHeight = 25;
    static constexpr int kRowIndent = 18;
    static constexpr int kDefaultPortrait = 3247;
    static constexpr int kFemalePortrait = 3248;

    // Starts with the default group, then the stranger group.
    IMTreeModel();

    IMContactGroup* AddGroup(const std::string& name);
    IMContactGroup* FindGroup(const std::string& name);
    // Adds a row to the contact's group; false when that group is missing or already shows this
    // very record.
    bool AddContactItem(IMContact* contact);
    // Removes the row of the same IM number in the contact's group.
    bool RemoveContactItem(const IMContact& contact);
    IMContactRow* FindContactItem(const std::string& imNumber);

    void MarkContactUnread(const std::string& imNumber);
    void ClearContactUnread(const std::string& imNumber);
    void MarkGroupUnread(const std::string& name);
    // The group stops blinking only when none of its rows is unread.
    void ClearGroupUnread(const std::string& name);
    int UnreadContactCount() const { return unreadContacts_; }

    // Forgets every pointer to a row (hover, pointer, the focus group's selection), so none
    // survives a removal.
    void ClearHover();

    // Moves the stranger group last and gives every group and row its rectangle for a content
    // width; returns the content height.
    int Layout(int width);
    // Advances the blink and wiggle phases (each repaint does).
    void Tick();

    IMContactGroup* GroupAt(int x, int y);
    IMContactRow* RowAt(int x, int y);

    // A button press at a content point: a header toggles its group, a row becomes its group's
    // selected row; the group becomes the focus group. Returns the row hit, if any.
    IMContactRow* Press(int x, int y, bool clearUnread);
    // The pointer rests over a point: the hovered row changes (returns whether it did).
    bool Hover(int x, int y);
    IMContactRow* HoveredRow() const { return hovered_; }
    // The hover timer: the row still under the pointer becomes the selected row.
    void SelectHovered();
    IMContactGroup* FocusGroup() const { return focus_; }
    // A drag ended over a point: every group collapses, the one under the point expands.
    void CollapseAll();
    void Drop(int x, int y);

    const std::list<std::unique_ptr<IMContactGroup>>& Groups() const { return groups_; }

    // The skin image of a contact's portrait; `hasImage` says which ids are loaded.
    static int PortraitImage(const IMContact& contact, const std::function<bool(int)>& hasImage);
    // Remark name, else nickname, else IM number.
    static std::string DisplayName(const IMContact& contact);
    static std::string PresenceWord(int presence);
    static std::string PortraitToolTip(const IMContact& contact);
    static std::string SignatureToolTip(const IMContact& contact);

private:
    void SetFocusGroup(IMContactGroup* group);

    std::list<std::unique_ptr<IMContactGroup>> groups_;
    IMContactGroup* focus_ = nullptr;
    IMContactRow* hovered_ = nullptr;
    int unreadContacts_ = 0;
};
