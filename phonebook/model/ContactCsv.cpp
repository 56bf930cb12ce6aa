// CSV export and the two CSV imports.
#include "phonebook/model/ContactCsv.h"

#include "Common/TextConversion.h"
#include "phonebook/model/ContactGroupModel.h"

namespace {

// Written in UTF-8 like the rest of the text; the whole file becomes GBK only at the end of
// WriteContactCsv.
constexpr const char* kHeader = "\"姓名\",\"电话\",\"组别\",\"电子邮箱\"\r\n";

// The apostrophe is a lead as well, so that escaping and unescaping round-trip: "'x" is written as
// "''x" and reads back as "'x".
bool IsFormulaLead(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\'';
}

// Columns split at commas, like AfxExtractSubString: a missing column is empty.
std::string Column(const std::vector<std::string>& columns, std::size_t index) {
    return index < columns.size() ? columns[index] : std::string();
}

// Quotes get no special treatment: "a,,b" gives ["a", "", "b"], a trailing comma gives an empty
// last column, and an empty line gives one empty column.
std::vector<std::string> SplitColumns(std::string_view line) {
    std::vector<std::string> columns;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            columns.emplace_back(line.substr(start));
            return columns;
        }
        columns.emplace_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

// The text less its first and last character (code points); empty for one of fewer than two.
std::string StripEnclosing(const std::string& text) {
    std::vector<std::size_t> points;  // where each character starts
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The length is read from the lead byte; a byte that is no valid lead counts as one
        // character, so the loop always advances.
        const std::size_t length = c < 0x80         ? 1
                                   : (c >> 5) == 6  ? 2
                                   : (c >> 4) == 14 ? 3
                                   : (c >> 3) == 30 ? 4
                                                    : 1;
        points.push_back(i);
        i += length;
    }
    if (points.size() < 2) {
        return {};
    }
    const std::size_t begin = points[1];
    const std::size_t end = points.back();
    // Example: the bytes of "张三" in quotes have characters starting at 0, 1, 4 and 7, so begin is
    // 1, end is 7 and six bytes are returned. The two removed characters are not checked to be
    // quotes.
    return text.substr(begin, end - begin);
}

// The first `limit` characters (code points) of a UTF-8 text, with "…" when it was longer.
std::string CutToChars(const std::string& text, std::size_t limit) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only bytes that are not continuation bytes are counted; the cut falls where character
        // limit + 1 starts. With limit 2, "abc" cuts at byte 2 and gives "ab…", while a text of
        // exactly two characters comes back whole.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == limit) {
            return text.substr(0, i) + "…";
        }
    }
    return text;
}

}  // namespace

std::string FailureListText(const std::vector<std::string>& entries) {
    if (entries.empty()) {
        return {};
    }
    std::string listed;
    for (std::size_t i = 0; i < entries.size() && i < kMaxListedLines; ++i) {
        // Every listed entry, the last one included, is followed by a comma.
        listed += CutToChars(entries[i], kMaxListedChars) + ",";
    }
    if (entries.size() > kMaxListedLines) {
        // The count is the total number of entries, the listed ones included.
        listed += "……等共" + std::to_string(entries.size()) + "条";
    }
    return std::string(kImportFailureHead) + listed + kImportFailureTail;
}

std::string EscapeCsvField(std::string_view field) {
    std::string out;
    out.reserve(field.size() + 1);
    // Only the first character is looked at, so "-5" becomes "'-5", while "a-5" stays as it is.
    if (!field.empty() && IsFormulaLead(field.front())) {
        out.push_back('\'');
    }
    for (const char c : field) {
        // CR, LF and comma all become blanks, so one field stays one column on one line.
        out.push_back(c == ',' || c == '\r' || c == '\n' ? ' ' : c);
    }
    return out;
}

std::string UnescapeCsvField(std::string_view field) {
    // Only one apostrophe comes off, and only when a lead follows it; "'abc" is kept whole.
    if (field.size() >= 2 && field.front() == '\'' && IsFormulaLead(field[1])) {
        field.remove_prefix(1);
    }
    return std::string(field);
}

std::string WriteContactCsv(const ContactGroupModel& book) {
    std::string text = kHeader;
    for (const auto& group : book.Groups()) {
        for (const auto& row : group->contacts) {
            const ContactRecord& r = row->record;
            // The third column holds the group's numeric id, not its name, which ReadContactCsv
            // expects as the digits 1 to 6.
            text += EscapeCsvField(r.name) + "," + EscapeCsvField(r.phone) + "," + std::to_string(group->id) +
                    "," + EscapeCsvField(r.email) + "\r\n";
        }
    }
    return Utf8ToGbkLenient(text);
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final LF adds no empty line, since the loop stops when start reaches the end: "a\r\nb\n"
    // gives ["a", "b"], while "a\n\nb" keeps its empty middle line and an empty text gives no
    // lines.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        start = next;
    }
    return lines;
}

ContactImport ReadContactCsv(std::string_view bytes) {
    // Slot i holds group id i + 1, so the groups come out in id order whatever order the lines
    // were in.
    std::vector<ContactGroupRecord> byId(6);
    for (int i = 0; i < 6; ++i) {
        byId[i].grpid = i + 1;
    }
    std::vector<std::string> listed;
    for (const std::string& line : SplitLines(GbkToUtf8Lenient(bytes))) {
        if (line.empty()) {
            continue;  // a blank line is no record (spreadsheets end files with one)
        }
        const std::vector<std::string> columns = SplitColumns(line);
        const std::string group = Column(columns, 2);
        // Exactly one character in the range 1 to 6: "06", " 1" and an empty column are all
        // invalid.
        const bool groupValid = group.size() == 1 && group[0] >= '1' && group[0] <= '6';
        // A header names both columns; a contact line whose name happens to hold both words is
        // still a contact (it must read back as exported).
        if (!groupValid && line.find("姓名") != std::string::npos && line.find("电话") != std::string::npos) {
            continue;
        }
        if (!groupValid) {
            // The name column is listed as read, with no apostrophe taken off.
            listed.push_back(Column(columns, 0));
            continue;
        }
        ContactRecord contact;
        contact.name = UnescapeCsvField(Column(columns, 0));
        contact.phone = UnescapeCsvField(Column(columns, 1));
        contact.email = UnescapeCsvField(Column(columns, 3));
        byId[group[0] - '1'].cons.push_back(std::move(contact));
    }
    ContactImport result;
    for (ContactGroupRecord& group : byId) {
        if (!group.cons.empty()) {
            result.groups.push_back(std::move(group));
        }
    }
    result.failures = FailureListText(listed);
    result.dropped = static_cast<int>(listed.size());
    return result;
}

ContactImport ReadQQMailCsv(std::string_view bytes) {
    ContactGroupRecord others;
    others.grpid = 6;
    std::vector<std::string> listed;
    const std::vector<std::string> lines = SplitLines(GbkToUtf8Lenient(bytes));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            continue;
        }
        const std::vector<std::string> columns = SplitColumns(lines[i]);
        std::string phone = StripEnclosing(Column(columns, 2));
        // A column of two or fewer characters strips to empty, so a column holding only a pair of
        // quotes counts as no phone and column 3 is tried.
        if (phone.empty()) {
            phone = StripEnclosing(Column(columns, 3));
        }
        if (phone.empty()) {
            // The listed name keeps its quotes, while a contact that is taken gets a stripped
            // name.
            listed.push_back(Column(columns, 0));
            continue;
        }
        ContactRecord contact;
        contact.name = StripEnclosing(Column(columns, 0));
        contact.phone = std::move(phone);
        others.cons.push_back(std::move(contact));
    }
    ContactImport result;
    if (!others.cons.empty()) {
        result.groups.push_back(std::move(others));
    }
    result.failures = FailureListText(listed);
    result.dropped = static_cast<int>(listed.size());
    return result;
}
