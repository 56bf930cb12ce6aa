// The value file is lines of "K<TAB>key" and "V<TAB>key<TAB>name<TAB>value", percent-escaped.
#include "platform/RegistryStore.h"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/HexDigits.h"
#include "platform/XdgPaths.h"

namespace platform {

namespace {

// Values under this key path become autostart entries instead of lines in the store file.
// IsRunAtLogonKey compares against it without regard to case.
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Only ASCII A-Z are folded. Other bytes, including UTF-8, stay as they are, so "Ä" and "ä" count
// as different keys.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Tab and newline would break the line and field layout when the file is read back. '%'
        // itself is escaped so Unescape can tell a literal percent from an escape. Each such byte
        // becomes '%' followed by the two hex digits from AppendHexByte.
        if (c == '%' || c == '\t' || c == '\n' || c == '\r' || b == 0) {
            out += '%';
            AppendHexByte(out, b);
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' that lacks two following characters, or is followed by non-hex characters, is kept
        // literally, so a damaged file still loads.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int byte = HexByteValue(text[i + 1], text[i + 2]);
            if (byte >= 0) {
                out += static_cast<char>(byte);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // When no tab remains, `tab` is npos and substr takes the rest. "K\tpath" gives {"K",
        // "path"}, and "a\t" gives {"a", ""}.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// Keys by lower-cased path; each holds its spelled path and its values by lower-cased name.
struct Contents {
    struct Key {
        std::string path;
        std::map<std::string, std::pair<std::string, std::string>> values;  // name -> (spelled, value)
    };
    // Each map key is the lower-cased path. `path` keeps one spelling, and `values` maps each
    // lower-cased name to its spelled name and value.
    std::map<std::string, Key> keys;
};

Contents Load(const std::string& file) {
    Contents contents;
    std::string text;
    if (!ReadWholeFile(file, text)) {
        return contents;
    }
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto fields = SplitTabs(line);
        // Lines of any other shape are ignored, including empty lines and lines with a wrong field
        // count.
        if (fields.size() == 2 && fields[0] == "K") {
            const std::string path = Unescape(fields[1]);
            contents.keys[Lower(path)].path = path;
        } else if (fields.size() == 4 && fields[0] == "V") {
            const std::string path = Unescape(fields[1]);
            const std::string name = Unescape(fields[2]);
            auto& key = contents.keys[Lower(path)];
            // A V line whose key had no K line yet creates the key with the value line's spelling
            // of the path. A later K line overwrites that spelling unconditionally.
            if (key.path.empty()) {
                key.path = path;
            }
            // When two lines give names that differ only in case, the later line replaces the
            // earlier one.
            key.values[Lower(name)] = {name, Unescape(fields[3])};
        }
    }
    return contents;
}

// The map orders keys and names by their lower-cased form. Each K line is written before its V
// lines, so Load of this text rebuilds the same contents.
bool Save(const std::string& file, const Contents& contents) {
    std::string text;
    for (const auto& [lowered, key] : contents.keys) {
        text += "K\t" + Escape(key.path) + "\n";
        for (const auto& [name, entry] : key.values) {
            text +=
                "V\t" + Escape(key.path) + "\t" + Escape(entry.first) + "\t" + Escape(entry.second) + "\n";
        }
    }
    // The folder is everything before the last slash. It is made private before the atomic write
    // replaces the whole file.
    const std::string folder = file.substr(0, file.rfind('/'));
    return MakeFolders(folder, 0700) && WriteFileAtomically(file, text, 0600);
}

// Splits a command line into arguments: blanks separate, double quotes group, \" is a quote.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false;
    bool quoted = false;
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        // A backslash is special only before a quote. Elsewhere it is kept, so `"C:\a b\x.exe"
        // --flag` splits into `C:\a b\x.exe` and `--flag`.
        if (c == '\\' && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
            current += '"';
            inArg = true;
            ++i;
        } else if (c == '"') {
            // The quote characters themselves are dropped. An empty pair "" still sets inArg, so
            // it yields an empty argument.
            quoted = !quoted;
            inArg = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArg) {
                args.push_back(current);
                current.clear();
                inArg = false;
            }
        } else {
            current += c;
            inArg = true;
        }
    }
    // An unclosed quote runs to the end of the line, and everything after it belongs to the last
    // argument.
    if (inArg) {
        args.push_back(current);
    }
    return args;
}

std::string DesktopEscapeString(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string DesktopExecLine(const std::string& commandLine) {
    // freedesktop.org Desktop Entry format, "The Exec key": each argument in double quotes with the quote,
    // backquote, dollar and backslash escaped by a backslash and "%" doubled; then the whole value
    // escaped as a string value.
    std::string exec;
    // For example, `a "b c"` becomes `"a" "b c"`.
    for (const std::string& arg : SplitCommandLine(commandLine)) {
        if (!exec.empty()) {
            exec += ' ';
        }
        exec += '"';
        for (const char c : arg) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') {
                exec += '\\';
                exec += c;
            } else if (c == '%') {
                exec += "%%";
            } else {
                exec += c;
            }
        }
        exec += '"';
    }
    // The backslashes added for quoting are doubled by this pass. The argument $x becomes "\$x"
    // and is stored in the file as "\\$x".
    return DesktopEscapeString(exec);
}

RegistryStore::RegistryStore() : RegistryStore(ConfigFolder() + "/quillo", ConfigFolder() + "/autostart") {}

RegistryStore::RegistryStore(std::string storeFolder, std::string autostartFolder)
    : storeFile_(std::move(storeFolder) + "/registry.dat"), autostartFolder_(std::move(autostartFolder)) {}

// Both sides are lower-cased, so any ASCII casing of the logon key path matches.
bool RegistryStore::IsRunAtLogonKey(const std::string& keyPath) {
    return Lower(keyPath) == Lower(kRunKey);
}

std::string RegistryStore::AutostartFile(const std::string& valueName) const {
    std::string name;
    for (const char c : Lower(valueName)) {
        // Every other byte, including spaces and UTF-8, becomes '_'. "My App" maps to
        // my_app.desktop, and different names can map to the same file.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        name += plain ? c : '_';
    }
    return autostartFolder_ + "/" + name + ".desktop";
}

bool RegistryStore::CreateKey(const std::string& keyPath) {
    if (IsRunAtLogonKey(keyPath)) {
        // The logon key has no lines in the store. Creating it only makes sure the autostart
        // folder exists.
        return MakeFolders(autostartFolder_, 0700);
    }
    Contents contents = Load(storeFile_);
    auto& key = contents.keys[Lower(keyPath)];
    // An existing key keeps its first spelling, and the file is not rewritten.
    if (!key.path.empty()) {
        return true;
    }
    key.path = keyPath;
    return Save(storeFile_, contents);
}

bool RegistryStore::CreateKeyAndSetValue(const std::string& keyPath, const std::string& valueName,
                                         const std::string& value) {
    if (IsRunAtLogonKey(keyPath)) {
        if (valueName.empty() || !MakeFolders(autostartFolder_, 0700)) {
            errno = valueName.empty() ? EINVAL : errno;
            return false;
        }
        // The entry's Name is the value name and its Exec is the quoted command line.
        const std::string entry =
            "[Desktop Entry]\nType=Application\nName=" + DesktopEscapeString(valueName) +
            "\nExec=" + DesktopExecLine(value) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
        // The atomic write replaces any earlier entry that mapped to the same file name.
        return WriteFileAtomically(AutostartFile(valueName), entry, 0600);
    }
    // Nothing is cached between calls. Each change loads the whole file, edits it and saves it
    // whole, so the last save over the same file wins.
    Contents contents = Load(storeFile_);
    auto& key = contents.keys[Lower(keyPath)];
    if (key.path.empty()) {
        key.path = keyPath;
    }
    key.values[Lower(valueName)] = {valueName, value};
    return Save(storeFile_, contents);
}

bool RegistryStore::OpenKeyAndDeleteValue(const std::string& keyPath, const std::string& valueName) {
    if (IsRunAtLogonKey(keyPath)) {
        // A missing autostart entry counts as already deleted.
        if (::unlink(AutostartFile(valueName).c_str()) != 0 && errno != ENOENT) {
            return false;
        }
        return true;
    }
    Contents contents = Load(storeFile_);
    const auto key = contents.keys.find(Lower(keyPath));
    if (key == contents.keys.end()) {
        errno = ENOENT;
        return false;
    }
    // Removing a value that is not there succeeds without rewriting the file.
    if (key->second.values.erase(Lower(valueName)) == 0) {
        return true;
    }
    return Save(storeFile_, contents);
}

bool RegistryStore::KeyExists(const std::string& keyPath) const {
    if (IsRunAtLogonKey(keyPath)) {
        // The logon key is reported as existing without looking at the disk.
        return true;
    }
    const Contents contents = Load(storeFile_);
    return contents.keys.count(Lower(keyPath)) != 0;
}

std::optional<std::string> RegistryStore::GetValue(const std::string& keyPath,
                                                   const std::string& valueName) const {
    if (IsRunAtLogonKey(keyPath)) {
        std::string text;
        if (!ReadWholeFile(AutostartFile(valueName), text)) {
            return std::nullopt;
        }
        // Only an Exec line that follows a newline is found. It is returned in its escaped
        // desktop-entry form, not as the command line that was set.
        const auto exec = text.find("\nExec=");
        if (exec == std::string::npos) {
            return std::nullopt;
        }
        const auto end = text.find('\n', exec + 1);
        // 6 is the length of "\nExec=", so the value starts after the '=' and ends before the next
        // newline, or at the end of the text.
        return text.substr(exec + 6, end == std::string::npos ? std::string::npos : end - exec - 6);
    }
    const Contents contents = Load(storeFile_);
    const auto key = contents.keys.find(Lower(keyPath));
    if (key == contents.keys.end()) {
        return std::nullopt;
    }
    const auto value = key->second.values.find(Lower(valueName));
    if (value == key->second.values.end()) {
        return std::nullopt;
    }
    // The stored value is returned, not the spelled name that is kept beside it.
    return value->second.second;
}

}  // namespace platform
