// The INI reader and writer of the settings file: every call reads the whole file into records,
// works on them and (setters) writes the whole file back, atomically.
//
// File form: "[name]" starts a section, "key=value" is an entry, a line starting with "#" or ";"
// is a comment unless the rest of it is a section header or an entry, in which case it is that
// entry commented out. Lines end with CR LF when written. A line of no known form is kept as it
// stands, and comment lines are kept above the entry they precede (or at the end of the file).
// All text is bytes, compared exactly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct IniRecord {
    std::string comment;     // whole comment lines above this line, each ending in "\n"
    char commentChar = ' ';  // ' ' for an entry, '#' or ';' for one that is commented out
    std::string section;     // section name; for an entry, the section it stands in
    std::string key;         // empty for a section header
    std::string value;       // text after the first "="
    // A line of no known form, written back exactly as read; the fields above, except comment,
    // are not used. An empty `line` carries only comment lines that ended the file.
    bool verbatim = false;
    std::string line;

    friend bool operator==(const IniRecord&, const IniRecord&) = default;
};

namespace Ini {

inline constexpr const char* kBlanks = " \t\n\r";

std::string Trim(const std::string& text, const std::string& characters = kBlanks);

// The records of a file's text, and the text of records (CR LF line ends).
std::vector<IniRecord> ParseRecords(std::string_view text);
std::string FormatRecords(const std::vector<IniRecord>& records);

// False when the file cannot be read (records is then empty).
bool LoadRecords(const std::string& fileName, std::vector<IniRecord>& records);
// Replaces the file through a temporary file and a rename (new files are private to the user).
bool SaveRecords(const std::string& fileName, const std::vector<IniRecord>& records);

bool SectionExists(const std::string& section, const std::string& fileName);
bool KeyExists(const std::string& key, const std::string& section, const std::string& fileName);
// A list holding the first record of that section and key, or an empty list.
std::vector<IniRecord> FindRecord(const std::string& key, const std::string& section,
                                  const std::string& fileName);

std::string GetString(const std::string& key, const std::string& section, const std::string& fileName,
                      const std::string& defaultValue);
// The default for a missing or empty value, and for one that does not begin with a number.
int GetInt(const std::string& key, const std::string& section, const std::string& fileName, int defaultValue);
// "0" or "1"; the default for anything else.
bool GetBool(const std::string& key, const std::string& section, const std::string& fileName,
             bool defaultValue);

// Store a value: a new section goes at the end, a new key directly below its section's header,
// an existing key gets the new value. False when the file cannot be read or written (the file
// must exist), or when the key, value or section cannot be written as one entry line.
bool SetString(const std::string& key, const std::string& value, const std::string& section,
               const std::string& fileName);
bool SetInt(const std::string& key, int value, const std::string& section, const std::string& fileName);
bool SetBool(const std::string& key, bool value, const std::string& section, const std::string& fileName);

// The same on records in memory (used to apply several changes with one write).
const IniRecord* Find(const std::vector<IniRecord>& records, const std::string& key,
                      const std::string& section);
std::string GetStringIn(const std::vector<IniRecord>& records, const std::string& key,
                        const std::string& section, const std::string& defaultValue);
int GetIntIn(const std::vector<IniRecord>& records, const std::string& key, const std::string& section,
             int defaultValue);
bool GetBoolIn(const std::vector<IniRecord>& records, const std::string& key, const std::string& section,
               bool defaultValue);
bool SetStringIn(std::vector<IniRecord>& records, const std::string& key, const std::string& value,
                 const std::string& section);

}  // namespace Ini
