// The chat window's open conversations: one tab per contact, the most recently opened first,
// four tabs to a page. The contacts belong to the IM panel; this only points at them.
#pragma once

#include <array>
#include <list>
#include <string>

#include "im/session/IMContact.h"

class ChatTabs {
public:
    static constexpr int kTabsPerPage = 4;
    using Slots = std::array<IMContact*, kTabsPerPage>;

    // Moves (or puts) the contact to the head and shows page 1 with it current.
    void Open(IMContact& contact);
    // The tab slot a user clicked: that contact becomes current; false for an empty slot.
    bool Select(int slot);
    bool PrevPage();
    bool NextPage();
    // Closes the current tab; the page steps back when it would be past the last one.
    void CloseCurrent();
    // Closes the tab of that IM number; false when it has none.
    bool Close(const std::string& imNumber);

    IMContact* Current() const { return current_; }
    const Slots& TabSlots() const { return slots_; }
    int Page() const { return page_; }
    int PageCount() const;
    const std::list<IMContact*>& OpenContacts() const { return open_; }
    bool IsOpen(const std::string& imNumber) const;

private:
    // Fills the slots from the current page; the first becomes current.
    void Layout();
    void ClampPage();

    std::list<IMContact*> open_;
    Slots slots_{};
    IMContact* current_ = nullptr;
    int page_ = 1;
};
