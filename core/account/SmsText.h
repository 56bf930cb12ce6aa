// The SMS page's text rules: recipients (names from the phone book, numbers, commas) and the
// message's byte budget, counted in GBK bytes so that a Chinese character takes two.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sms {

// The longest message, in GBK bytes: the counter shows what is left of 140 after one more
// character, so typing stops one byte short of it.
inline constexpr std::size_t kMaxMessageBytes = 139;

// One phone-book contact as the SMS page lists it (groups in order, then rows in order).
struct Contact {
    std::string name;
    std::string phone;
    std::string email;
};

// The items between commas, empty ones dropped.
std::vector<std::string> SplitRecipients(const std::string& text);
// Every item that equals a contact's name (the first such contact) becomes that contact's phone;
// the items joined with single commas.
std::string ResolveRecipientNames(const std::string& text, const std::vector<Contact>& contacts);
// Digits and commas only; at least one item; every item 8 to 12 characters, one of 11 or 12
// beginning with '0' or '1'.
bool ValidateRecipients(const std::string& text);
// The recipients box when the comma key goes down with the caret at byte `caret`: a comma is
// inserted at the caret unless it is at the end, then the items are joined with single commas.
std::string NormaliseRecipients(const std::string& text, std::size_t caret);
// The list item text of a contact: the name, then the phone and the e-mail when present.
std::string ListItemText(const Contact& contact);
// The message cut to kMaxMessageBytes GBK bytes without splitting a character.
std::string LimitMessage(const std::string& message);
// The counter's text for a message: what is left of 140 bytes, "140/140" when empty.
std::string CounterText(const std::string& message);

}  // namespace sms
