// Writing and reading the record of an install's commit.
#include "updater/InstallRecord.h"

#include "updater/Sha256.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

namespace updater {
namespace {

// A record starts with this header line and ends with kEnd followed by the SHA-256 hex digest of
// every line before it.
constexpr std::string_view kHeader = "mendfast commit 1\n";
constexpr std::string_view kEnd = "end ";
constexpr std::size_t kUniqueLength = 6;  // the letters mkstemp fills in

// Refuses targets that begin with ".mendfast-" or kHandBackPrefix, and any that hold control
// characters, DEL or '/', so a target names one entry of the folder. Blanks are allowed because
// the target is the line's last field.
bool IsPlainTarget(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.rfind(".mendfast-", 0) == 0 ||
        name.rfind(kHandBackPrefix, 0) == 0) {
        return false;
    }
    return std::none_of(name.begin(), name.end(),
                        [](unsigned char c) { return c < 0x20 || c == 0x7F || c == '/'; });
}

// Exactly 64 characters of digits and lowercase a-f; uppercase hex is refused.
bool IsHexDigest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
           });
}

// The next blank-separated field of `line`, taken off its front.
std::string_view TakeField(std::string_view& line) {
    // With no blank left, the whole remainder is the field and line becomes empty. Two blanks in a
    // row give an empty field, which every check in ParseEntry rejects.
    const std::size_t blank = line.find(' ');
    std::string_view field = line.substr(0, blank);
    line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
    return field;
}

// The fields come in order: size, digest, staged name, backup name or "-", then the target, which
// takes the rest of the line. The first failing check names the problem.
bool ParseEntry(std::string_view line, InstallRecordEntry& entry, std::string& problem) {
    const std::string_view size = TakeField(line);
    const std::string_view sha = TakeField(line);
    const std::string_view staged = TakeField(line);
    const std::string_view backup = TakeField(line);
    const std::string_view target = line;
    // from_chars must consume the whole field, so "12x" fails with end pointing at 'x'.
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), entry.size);
    if (size.empty() || error != std::errc() || end != size.data() + size.size()) {
        problem = "bad size";
    } else if (!IsHexDigest(sha)) {
        problem = "bad digest";
    } else if (!HasUniqueTail(staged, kStagedPrefix)) {
        problem = "bad staged name";
    } else if (backup != "-" && !HasUniqueTail(backup, kBackupPrefix)) {
        problem = "bad backup name";
    } else if (!IsPlainTarget(target)) {
        problem = "bad target name";
    } else {
        entry.sha256 = sha;
        entry.staged = staged;
        // "-" means no backup and is stored as an empty string.
        entry.backup = backup == "-" ? std::string() : std::string(backup);
        entry.target = target;
        return true;
    }
    return false;
}

}  // namespace

// The name is the prefix followed by exactly six letters or digits; with a 4-character prefix the
// name must be 10 characters long.
bool HasUniqueTail(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + kUniqueLength && name.substr(0, prefix.size()) == prefix &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

std::string FormatInstallRecord(const std::vector<InstallRecordEntry>& entries) {
    std::string text(kHeader);
    for (const InstallRecordEntry& entry : entries) {
        // Each entry is checked by the same rules ParseEntry applies, and one bad entry makes the
        // whole result empty.
        if (!IsPlainTarget(entry.target) || !HasUniqueTail(entry.staged, kStagedPrefix) ||
            (!entry.backup.empty() && !HasUniqueTail(entry.backup, kBackupPrefix)) ||
            !IsHexDigest(entry.sha256)) {
            return {};
        }
        text += std::to_string(entry.size) + " " + entry.sha256 + " " + entry.staged + " " +
                (entry.backup.empty() ? std::string("-") : entry.backup) + " " + entry.target + "\n";
    }
    // The digest covers the header and every entry line, the same body ParseInstallRecord hashes.
    return text + std::string(kEnd) + Sha256Hex(text) + "\n";
}

bool ParseInstallRecord(std::string_view text, std::vector<InstallRecordEntry>& entries,
                        std::string& problem) {
    // After a failure, entries holds the entries parsed before the bad line.
    entries.clear();
    // The closing line: "end " and the digest of everything before it.
    const std::size_t last = text.size() < 2 ? std::string_view::npos : text.rfind('\n', text.size() - 2);
    if (text.empty() || text.back() != '\n' || last == std::string_view::npos ||
        text.substr(last + 1, kEnd.size()) != kEnd) {
        problem = "the record has no closing line";
        return false;
    }
    const std::string_view body = text.substr(0, last + 1);
    const std::string_view digest = text.substr(last + 1 + kEnd.size(), text.size() - last - 2 - kEnd.size());
    // The digest is checked before anything else is parsed, so a changed byte anywhere in the body
    // is reported as a change.
    if (digest != Sha256Hex(body)) {
        problem = "the record's digest differs: it was changed or damaged";
        return false;
    }
    if (body.substr(0, kHeader.size()) != kHeader) {
        problem = "the record is not in a known form";
        return false;
    }
    std::set<std::string> names;
    for (std::string_view rest = body.substr(kHeader.size()); !rest.empty();) {
        const std::size_t end = rest.find('\n');
        InstallRecordEntry entry;
        if (!ParseEntry(rest.substr(0, end), entry, problem)) {
            problem = "line " + std::to_string(entries.size() + 2) + ": " + problem;
            return false;
        }
        rest.remove_prefix(end + 1);
        // Every name once: two entries may not share a target, a staged file or a backup.
        for (const std::string* name : {&entry.target, &entry.staged, &entry.backup}) {
            if (!name->empty() && !names.insert(*name).second) {
                problem = "the name " + *name + " is recorded twice";
                return false;
            }
        }
        entries.push_back(std::move(entry));
    }
    // A record with a valid header and closing line but no entry is refused.
    if (entries.empty()) {
        problem = "the record names no file";
        return false;
    }
    return true;
}

}  // namespace updater
