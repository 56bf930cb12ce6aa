// The phone book's own CSV file and the QQ-mail export, as bytes in and out (no file access here).
//
// Own file: GBK, CR LF, no byte-order mark; the header "姓名","电话","组别","电子邮箱"; then
// name,phone,group id,e-mail per contact, groups in display order. No field is quoted, so the
// writer keeps every field readable as one column: a comma, CR or LF becomes a blank, and a field
// that a spreadsheet would run as a formula (leading "=", "+", "-" or "@") gets a leading
// apostrophe; a leading apostrophe is doubled the same way so that the reader can take one off.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/WebRecords.h"

class ContactGroupModel;

// What an import read: the group records to send in one add request, the text of the box that
// lists the dropped lines (empty when none was dropped) and how many lines were dropped.
struct ContactImport {
    std::vector<ContactGroupRecord> groups;
    std::string failures;
    int dropped = 0;
};

// One field as the writer puts it into a line (UTF-8).
std::string EscapeCsvField(std::string_view field);
// A field as read back: one leading apostrophe before "=", "+", "-", "@" or "'" comes off.
std::string UnescapeCsvField(std::string_view field);

// The whole file's bytes (GBK).
std::string WriteContactCsv(const ContactGroupModel& book);

// The lines of a file: split at LF, each without its trailing CR.
std::vector<std::string> SplitLines(std::string_view text);

// The program's own file. Header lines (holding both "姓名" and "电话") are skipped; a line whose
// group column is not exactly one digit 1-6 is dropped and listed by its name column. The groups
// that received contacts come in id order; the list may be empty (the add goes out anyway).
ContactImport ReadContactCsv(std::string_view bytes);

// A QQ-mail export: the first line is its header; name = column 0, phone = column 2 or else
// column 3, each less its enclosing quotes. A line without a phone is dropped and listed by its
// name column as read. Every contact goes into group 6.
ContactImport ReadQQMailCsv(std::string_view bytes);

// The failure box texts.
inline constexpr const char* kImportFailureHead = "如下记录未能成功导入：\r\n";
inline constexpr const char* kImportFailureTail = "\r\n请检查导入文件格式是否正确。";
// The box lists at most this many dropped lines, each cut to kMaxListedChars characters; the rest
// are counted ("……等共N条"), so that a file of another kind never fills the screen.
inline constexpr std::size_t kMaxListedLines = 10;
inline constexpr std::size_t kMaxListedChars = 32;

// The failure box's text for the listed entries (each a name column as read); empty for none.
std::string FailureListText(const std::vector<std::string>& entries);
