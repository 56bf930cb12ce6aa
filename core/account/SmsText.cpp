// The SMS recipients and the message's byte budget.
#include "core/account/SmsText.h"

#include <cctype>

#include "Common/TextConversion.h"

namespace sms {

std::vector<std::string> SplitRecipients(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // The <= lets an empty text, or one ending in a comma, take one last pass; for ",a,,b," only
    // "a" and "b" are kept.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        if (end > start) {
            items.push_back(text.substr(start, end - start));
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return items;
}

namespace {

std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        // A comma goes before every item but the first, so the result never starts or ends with a
        // comma.
        out += (out.empty() ? "" : ",") + item;
    }
    return out;
}

}  // namespace

std::string ResolveRecipientNames(const std::string& text, const std::vector<Contact>& contacts) {
    std::vector<std::string> items = SplitRecipients(text);
    for (std::string& item : items) {
        for (const Contact& c : contacts) {
            // Names are matched exactly, with no trimming; an item that names nobody stays as
            // typed.
            if (c.name == item) {
                item = c.phone;
                break;
            }
        }
    }
    return Join(items);
}

bool ValidateRecipients(const std::string& text) {
    for (char c : text) {
        // Any byte that is not a digit or a comma fails at once, so unresolved names and spaces
        // are refused before the items are counted.
        if (c != ',' && !std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    const std::vector<std::string> items = SplitRecipients(text);
    if (items.empty()) {
        return false;  // commas alone name nobody
    }
    for (const std::string& item : items) {
        if (item.size() < 8 || item.size() > 12) {
            return false;
        }
        // Only items of 11 or 12 digits have their first digit checked: "21234567890" fails, while
        // the 10-digit "2123456789" passes.
        if (item.size() >= 11 && item[0] != '0' && item[0] != '1') {
            return false;
        }
    }
    return true;
}

std::string NormaliseRecipients(const std::string& text, std::size_t caret) {
    std::string withComma = text;
    // With text "123456789012" and caret 3 the result is "123,456789012"; at the end the text is
    // only re-joined, which still collapses repeated commas.
    if (caret < text.size()) {
        withComma.insert(caret, ",");
    }
    return Join(SplitRecipients(withComma));
}

std::string ListItemText(const Contact& contact) {
    std::string text = contact.name;
    if (!contact.phone.empty()) {
        text += " " + contact.phone;
    }
    if (!contact.email.empty()) {
        text += " " + contact.email;
    }
    return text;
}

std::string LimitMessage(const std::string& message) {
    return GbkByteLength(message) <= kMaxMessageBytes ? message
                                                      : TruncateToGbkBytes(message, kMaxMessageBytes);
}

std::string CounterText(const std::string& message) {
    const std::size_t used = GbkByteLength(message);
    // Signed arithmetic lets an over-long message show 0 instead of wrapping around; 139 bytes
    // used gives "1/140".
    const long left = 140 - static_cast<long>(used);
    return std::to_string(left < 0 ? 0 : left) + "/140";
}

}  // namespace sms
