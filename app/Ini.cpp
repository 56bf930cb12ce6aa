// INI records: parse, format, look up and change.
#include "app/Ini.h"

#include <algorithm>
#include <sstream>

#include "platform/AtomicFile.h"

namespace Ini {

namespace {

// A line of at least two bytes within brackets; "[]" counts too, as a header with an empty section
// name.
bool IsHeader(const std::string& text) {
    return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

// An entry needs a key before its "=".
bool IsEntry(const std::string& text) {
    const auto eq = text.find('=');
    // A line starting with "=" has no key, so it is no entry: "=5" is kept as a verbatim line
    // instead.
    return eq != std::string::npos && eq > 0;
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// Verbatim records (unknown lines and the trailing comment block) are skipped by every lookup and
// section search; records of commented-out headers and entries are not verbatim, so those match
// too.
bool IsLookupTarget(const IniRecord& record) {
    return !record.verbatim;
}

// True when the entry line and its section header read back as this key and section (the value
// may lose trailing blanks, as every value read does).
bool CanWriteEntry(const std::string& key, const std::string& value, const std::string& section) {
    // An empty key would be written as a section header, since FormatRecords treats a record
    // without a key as one.
    if (key.empty() || HasLineBreak(key) || HasLineBreak(value) || HasLineBreak(section)) {
        return false;
    }
    // Each piece is parsed as FormatRecords writes it, the entry behind its ' ' commentChar, and
    // must come back unchanged: key "a=b" parses as "a", a key starting with "#" comes back
    // commented out, and leading blanks are trimmed away, so all of these are refused.
    const auto header = ParseRecords("[" + section + "]");
    const auto entry = ParseRecords(" " + key + "=" + value);
    return header.size() == 1 && !header[0].verbatim && header[0].section == section && entry.size() == 1 &&
           !entry[0].verbatim && entry[0].commentChar == ' ' && entry[0].key == key;
}

}  // namespace

std::string Trim(const std::string& text, const std::string& characters) {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(characters);
    // Example: "  k=v \r" with the default blanks gives first 2 and last 4, so "k=v".
    return text.substr(first, last - first + 1);
}

std::vector<IniRecord> ParseRecords(std::string_view text) {
    std::vector<IniRecord> records;
    std::string pending;  // comment lines waiting for the entry below them
    std::string current;  // the section the next entry stands in
    std::size_t start = 0;
    while (start < text.size()) {
        // Lines are split on LF alone; the CR of a CR LF ending goes with the trimming below.
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        // Trimming drops blanks at both ends of the line, so a value loses its trailing blanks
        // while blanks just after "=" stay in it.
        std::string line = Trim(std::string(text.substr(start, end - start)));
        start = end + 1;
        // Blank lines make no record, so a save drops them.
        if (line.empty()) {
            continue;
        }
        IniRecord record;
        // A "#" or ";" line whose rest is a header or entry becomes that record with the sign in
        // commentChar: "; [net]" is the commented-out header "net", while "; note" waits in
        // pending.
        if (line.front() == '#' || line.front() == ';') {
            const std::string rest = Trim(line.substr(1));
            if (!IsHeader(rest) && !IsEntry(rest)) {
                pending += line + "\n";
                continue;
            }
            record.commentChar = line.front();
            line = rest;
        }
        record.comment.swap(pending);
        if (IsHeader(line)) {
            // A header, commented out or not, sets the section of the records that follow.
            record.section = line.substr(1, line.size() - 2);
            current = record.section;
        } else if (IsEntry(line)) {
            // Splitting at the first "=" leaves later ones in the value: "a=b=c" gives key "a" and
            // value "b=c"; "a =1" keeps the key "a ".
            const auto eq = line.find('=');
            record.section = current;
            record.key = line.substr(0, eq);
            record.value = line.substr(eq + 1);
        } else {
            record.verbatim = true;
            record.section = current;
            record.line = line;
        }
        records.push_back(std::move(record));
    }
    // Comment lines after the last record ride on a verbatim record with an empty line, which
    // FormatRecords writes as those comments alone.
    if (!pending.empty()) {
        IniRecord trailing;
        trailing.verbatim = true;
        trailing.comment.swap(pending);
        records.push_back(std::move(trailing));
    }
    return records;
}

std::string FormatRecords(const std::vector<IniRecord>& records) {
    std::string text;
    // Stored comment lines end in LF; each gets a CR before it, so every written line ends in CR
    // LF.
    const auto appendLines = [&text](const std::string& lines) {
        for (const char c : lines) {
            if (c == '\n') {
                text += '\r';
            }
            text += c;
        }
    };
    for (const IniRecord& record : records) {
        appendLines(record.comment);
        if (record.verbatim) {
            if (!record.line.empty()) {
                text += record.line;
                text += "\r\n";
            }
            continue;
        }
        // A live record is written with its ' ' commentChar first, e.g. " [net]" or " port=5060";
        // ParseRecords trims that blank off again.
        text += record.commentChar;
        if (record.key.empty()) {
            text += "[" + record.section + "]";
        } else {
            text += record.key + "=" + record.value;
        }
        text += "\r\n";
    }
    return text;
}

bool LoadRecords(const std::string& fileName, std::vector<IniRecord>& records) {
    records.clear();
    std::string text;
    if (!platform::ReadWholeFile(fileName, text)) {
        return false;
    }
    records = ParseRecords(text);
    return true;
}

bool SaveRecords(const std::string& fileName, const std::vector<IniRecord>& records) {
    return platform::WriteFileAtomically(fileName, FormatRecords(records), 0600);
}

const IniRecord* Find(const std::vector<IniRecord>& records, const std::string& key,
                      const std::string& section) {
    // The first match in file order wins, so of two entries with the same key and section only the
    // earlier is read or changed.
    for (const IniRecord& record : records) {
        if (IsLookupTarget(record) && record.section == section && record.key == key) {
            return &record;
        }
    }
    return nullptr;
}

bool SectionExists(const std::string& section, const std::string& fileName) {
    std::vector<IniRecord> records;
    // An unreadable or missing file loads no records, which gives false here and in KeyExists, and
    // the default in the getters below.
    LoadRecords(fileName, records);
    return std::any_of(records.begin(), records.end(),
                       [&](const IniRecord& r) { return IsLookupTarget(r) && r.section == section; });
}

bool KeyExists(const std::string& key, const std::string& section, const std::string& fileName) {
    std::vector<IniRecord> records;
    LoadRecords(fileName, records);
    return Find(records, key, section) != nullptr;
}

std::vector<IniRecord> FindRecord(const std::string& key, const std::string& section,
                                  const std::string& fileName) {
    std::vector<IniRecord> records;
    LoadRecords(fileName, records);
    if (const IniRecord* record = Find(records, key, section)) {
        return {*record};
    }
    return {};
}

std::string GetStringIn(const std::vector<IniRecord>& records, const std::string& key,
                        const std::string& section, const std::string& defaultValue) {
    const IniRecord* record = Find(records, key, section);
    return record ? record->value : defaultValue;
}

namespace {

// The value read as a T the way a stream reads one, or the default when absent or unreadable.
template <typename T>
T GetParsedIn(const std::vector<IniRecord>& records, const std::string& key, const std::string& section,
              T defaultValue) {
    const std::string text = GetStringIn(records, key, section, "");
    if (text.empty()) {
        return defaultValue;
    }
    std::istringstream in(text);
    T value{};
    // The stream skips leading blanks and stops at the first byte that does not fit: for an int
    // "12abc" gives 12, while "abc" or an out-of-range number gives the default; a bool reads only
    // the number 0 or 1, so "2" gives the default.
    return (in >> value) ? value : defaultValue;
}

}  // namespace

int GetIntIn(const std::vector<IniRecord>& records, const std::string& key, const std::string& section,
             int defaultValue) {
    return GetParsedIn(records, key, section, defaultValue);
}

bool GetBoolIn(const std::vector<IniRecord>& records, const std::string& key, const std::string& section,
               bool defaultValue) {
    return GetParsedIn(records, key, section, defaultValue);
}

std::string GetString(const std::string& key, const std::string& section, const std::string& fileName,
                      const std::string& defaultValue) {
    std::vector<IniRecord> records;
    LoadRecords(fileName, records);
    return GetStringIn(records, key, section, defaultValue);
}

int GetInt(const std::string& key, const std::string& section, const std::string& fileName,
           int defaultValue) {
    std::vector<IniRecord> records;
    LoadRecords(fileName, records);
    return GetIntIn(records, key, section, defaultValue);
}

bool GetBool(const std::string& key, const std::string& section, const std::string& fileName,
             bool defaultValue) {
    std::vector<IniRecord> records;
    LoadRecords(fileName, records);
    return GetBoolIn(records, key, section, defaultValue);
}

bool SetStringIn(std::vector<IniRecord>& records, const std::string& key, const std::string& value,
                 const std::string& section) {
    // Checked before anything changes, so a refused write leaves the records as they were.
    if (!CanWriteEntry(key, value, section)) {
        return false;
    }
    // The first non-verbatim record of the section, usually its header; a new key goes directly
    // after it.
    const auto sectionBegin = std::find_if(records.begin(), records.end(), [&](const IniRecord& r) {
        return IsLookupTarget(r) && r.section == section;
    });
    IniRecord entry;
    entry.section = section;
    entry.key = key;
    entry.value = value;
    // A missing section cannot hold the key, so its header and the entry are appended at the end.
    if (sectionBegin == records.end()) {
        IniRecord header;
        header.section = section;
        records.push_back(std::move(header));
        records.push_back(std::move(entry));
        return true;
    }
    for (IniRecord& record : records) {
        if (IsLookupTarget(record) && record.section == section && record.key == key) {
            // Only the value changes: the record keeps its comments and its commentChar.
            record.value = value;
            return true;
        }
    }
    // Nothing was inserted above, so sectionBegin is still valid. Example: "[net]", "a=1" with key
    // "b" becomes "[net]", "b=…", "a=1".
    records.insert(sectionBegin + 1, std::move(entry));
    return true;
}

bool SetString(const std::string& key, const std::string& value, const std::string& section,
               const std::string& fileName) {
    std::vector<IniRecord> records;
    // The file must exist and be readable; a missing file is not created and gives false.
    if (!LoadRecords(fileName, records)) {
        return false;
    }
    if (!SetStringIn(records, key, value, section)) {
        return false;
    }
    return SaveRecords(fileName, records);
}

bool SetInt(const std::string& key, int value, const std::string& section, const std::string& fileName) {
    std::ostringstream out;
    out << value;
    return SetString(key, out.str(), section, fileName);
}

bool SetBool(const std::string& key, bool value, const std::string& section, const std::string& fileName) {
    return SetString(key, value ? "1" : "0", section, fileName);
}

}  // namespace Ini
