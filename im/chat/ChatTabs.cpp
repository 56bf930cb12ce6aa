/*
 * Keeps the open chats as a list with the newest at the head and shows them four to a page through
 * slots_. Every change to the list or the page ends in Layout, which refills the slots and makes
 * the page's first slot current.
 */
#include "im/chat/ChatTabs.h"

#include <algorithm>
#include <iterator>

void ChatTabs::Open(IMContact& contact) {
    // Removing any tab with the same id first keeps one tab per contact; the contact then lands in
    // slot 0 of page 1.
    open_.remove_if([&](const IMContact* c) { return c->id == contact.id; });
    open_.push_front(&contact);
    page_ = 1;
    Layout();
}

bool ChatTabs::Select(int slot) {
    if (slot < 0 || slot >= kTabsPerPage || !slots_[static_cast<std::size_t>(slot)]) {
        return false;
    }
    current_ = slots_[static_cast<std::size_t>(slot)];
    return true;
}

bool ChatTabs::PrevPage() {
    if (page_ <= 1) {
        return false;
    }
    --page_;
    Layout();
    return true;
}

bool ChatTabs::NextPage() {
    if (page_ >= PageCount()) {
        return false;
    }
    ++page_;
    Layout();
    return true;
}

void ChatTabs::CloseCurrent() {
    // With no current tab nothing is removed, but the page is still laid out again.
    if (current_) {
        open_.remove(current_);
    }
    ClampPage();
    Layout();
}

bool ChatTabs::Close(const std::string& imNumber) {
    const auto before = open_.size();
    open_.remove_if([&](const IMContact* c) { return c->id == imNumber; });
    if (open_.size() == before) {
        return false;
    }
    ClampPage();
    Layout();
    return true;
}

int ChatTabs::PageCount() const {
    // Rounded up: 5 tabs make 2 pages, and no tabs make 0.
    return static_cast<int>((open_.size() + kTabsPerPage - 1) / kTabsPerPage);
}

bool ChatTabs::IsOpen(const std::string& imNumber) const {
    return std::any_of(open_.begin(), open_.end(), [&](const IMContact* c) { return c->id == imNumber; });
}

void ChatTabs::ClampPage() {
    // With 5 tabs on page 2, closing the fifth leaves 4 tabs on 1 page, so the page drops to 1.
    // With no tabs left, the page stays 1 rather than 0.
    if (page_ > PageCount()) {
        page_ = std::max(PageCount(), 1);
    }
}

void ChatTabs::Layout() {
    slots_.fill(nullptr);
    current_ = nullptr;
    const std::size_t first = static_cast<std::size_t>(page_ - 1) * kTabsPerPage;
    // A page past the end of the list leaves every slot empty and no tab current.
    if (first >= open_.size()) {
        return;
    }
    auto it = std::next(open_.begin(), static_cast<std::ptrdiff_t>(first));
    for (std::size_t i = 0; i < slots_.size() && it != open_.end(); ++i, ++it) {
        slots_[i] = *it;
    }
    current_ = slots_[0];
}
