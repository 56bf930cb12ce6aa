// The phone book in memory: six fixed groups, each with its contacts in insertion order, and the
// selection, hover and drag-source state the window keeps over them. Qt-free, so the rules can be
// tested without a display; the window (phonebook/CContGrpWnd) paints it and feeds it the mouse.
//
// Coordinates are content coordinates: client y plus the scroll position. Groups are stacked from
// y = 1 (one pixel inside the border); a header is 27 pixels high, each row of an expanded group 22.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "web/WebRecords.h"

// A rectangle in content coordinates, right and bottom excluded; empty until set.
struct ContentRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct ContactItem {
    ContactRecord record;
    // Call, SMS and mail, as the row was last drawn selected (a first click only shows them).
    ContentRect hotSpots[3];
    bool selected = false;
    bool hovered = false;
    int hotSpot = 0;  // under the mouse: 0 none, 1 call, 2 SMS, 3 mail
};

struct ContactGroupItem {
    static constexpr int kHeaderHeight = 27;
    static constexpr int kRowHeight = 22;

    int id = 0;
    std::string name = "Others";
    bool expanded = false;
    ContactItem* selected = nullptr;
    std::list<std::unique_ptr<ContactItem>> contacts;
    int top = 0;  // as last laid out
    int height = kHeaderHeight;

    // Header hit (y - top <= 27): toggles expanded and gives null. Otherwise selects the first row
    // whose bound 27 + 22 (i + 1) reaches y (the previous selection loses its flag) and gives it;
    // null past the last row.
    ContactItem* HitTest(int y);
    // The row whose last laid-out rectangle holds y (only rows of an expanded group have one).
    ContactItem* ContactAtY(int y) const;
    int RowTop(int index) const { return top + kHeaderHeight + kRowHeight * index; }
    void ClearSelection();
};

// Which context-menu commands are enabled.
struct ContactMenuState {
    bool call = false;
    bool sms = false;
    bool newContact = false;
    bool modify = false;
    bool remove = false;
};

class ContactGroupModel {
public:
    static constexpr int kDefaultGroupId = 2;  // 好友: where new numbers go

    ContactGroupModel() { AddDefaultGroups(); }
    ContactGroupModel(const ContactGroupModel&) = delete;
    ContactGroupModel& operator=(const ContactGroupModel&) = delete;

    // 好友 2, 家人 1, 同事 3, 同学 4, 网友 5, 其它 6, in that display order.
    void AddDefaultGroups();
    void AddGroup(const std::string& name, int id);
    const std::list<std::unique_ptr<ContactGroupItem>>& Groups() const { return groups_; }

    // The first group of that id; else the last group (其它); null only with no groups.
    ContactGroupItem* FindGroupById(int id) const;
    // The first group whose name is byte-for-byte equal; else null.
    ContactGroupItem* FindGroupByName(const std::string& name) const;
    bool AddContactToGroup(int id, const ContactRecord& record);
    bool AddContactToGroupByName(const std::string& name, const ContactRecord& record);
    // Removes the current group's selected row; the hovered and pressed pointers are cleared when
    // they pointed at it.
    void RemoveSelectedContact();
    // Appends each reply contact to the group of its reply group's id, unless that group already
    // holds a row of the same contact id (a known id is never updated).
    void MergeContactGroups(const std::vector<ContactGroupRecord>& groups);
    // The rows become exactly the given groups' contacts (as MergeContactGroups places them). The
    // current group stays; its selected contact stays selected when its id is still there. The
    // hovered and pressed rows are cleared.
    void ReplaceContactGroups(const std::vector<ContactGroupRecord>& groups);
    // The row of that contact id (the first one, groups in display order), and its group.
    ContactItem* FindContact(int contactId, ContactGroupItem** group = nullptr) const;
    // True when the number equals some contact's phone (exact text).
    bool IsNumberInPhoneBook(const std::string& number) const;

    // Stacks the groups from y = 1; returns the total height.
    int Layout();
    ContactGroupItem* GroupAtY(int y) const;
    // Collapses every group; true when any was expanded.
    bool CollapseAll();

    // The selected row of the current group, or null.
    ContactItem* SelectedContact() const { return current ? current->selected : nullptr; }
    ContactMenuState MenuState() const;

    // Makes g the current group and clears the selection of the previously selected group when
    // that is another group.
    void SelectGroup(ContactGroupItem* g);

    // Moves the current group's selected row to target. False (and nothing changed) when there is
    // no target, it is the current group, or no row is selected; else move holds the one group
    // {target id, [contact]} the modify request carries.
    bool MoveSelectedContact(ContactGroupItem* target, ContactGroupRecord& move);

    ContactGroupItem* current = nullptr;   // last clicked or hover-selected
    ContactGroupItem* previous = nullptr;  // whose selection is cleared when another is selected
    ContactItem* hovered = nullptr;
    ContactItem* pressed = nullptr;

private:
    std::list<std::unique_ptr<ContactGroupItem>> groups_;
};
