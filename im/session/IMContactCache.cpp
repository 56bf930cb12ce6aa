// Reading and writing the "Addr" contact cache.
#include "im/session/IMContactCache.h"

#include <cerrno>
#include <cstring>

#include "Common/ArchiveString.h"
#include "Common/TextConversion.h"
#include "platform/AtomicFile.h"
#include "platform/XdgPaths.h"

namespace {

// The stored fields, in file order.
std::string IMContact::*const kFields[] = {
    &IMContact::id,        &IMContact::fullName,   &IMContact::nickname, &IMContact::email,
    &IMContact::telephone, &IMContact::statusText, &IMContact::sex,      &IMContact::age,
    &IMContact::ageGroup,  &IMContact::province,   &IMContact::city,     &IMContact::portrait,
};

// The strict conversion is tried first, and the lenient one only when it fails.
std::string FromGbk(std::string_view bytes) {
    if (auto text = GbkToUtf8(bytes)) {
        return *text;
    }
    return GbkToUtf8Lenient(bytes);
}

}  // namespace

// The layout is a header string, an int32 count, and then twelve GBK strings for each contact in
// kFields order.
std::string EncodeContactCache(const std::vector<IMContact>& contacts) {
    std::string out;
    AppendArchiveString(out, kContactCacheHeader);
    AppendArchiveInt32(out, static_cast<int32_t>(contacts.size()));
    for (const IMContact& contact : contacts) {
        for (std::string IMContact::*field : kFields) {
            AppendArchiveString(out, Utf8ToGbkLenient(contact.*field));
        }
    }
    return out;
}

// Records are appended to `records`, which is not cleared. On a failure, the records decoded
// before it stay there.
bool DecodeContactCache(std::string_view bytes, std::vector<IMContact>& records, std::string& error) {
    ArchiveReader reader(bytes);
    std::string header;
    int32_t count = 0;
    if (!reader.ReadString(header) || !reader.ReadInt32(count)) {
        error = "contact cache header: " + reader.error();
        return false;
    }
    // A negative count is refused; a count of zero gives no records and returns true.
    if (count < 0) {
        error = "contact cache count is negative (" + std::to_string(count) + ")";
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        IMContact contact;
        for (std::string IMContact::*field : kFields) {
            std::string raw;
            if (!reader.ReadString(raw)) {
                // Records are numbered from 1 in the message, so the first bad record reads
                // "record 1 of N".
                error = "contact cache record " + std::to_string(i + 1) + " of " + std::to_string(count) +
                        ": " + reader.error();
                return false;
            }
            contact.*field = FromGbk(raw);
        }
        records.push_back(std::move(contact));
    }
    return true;
}

// Copying only the profile fields into a default record and then clearing the signature means true
// only when some other profile field is set. A record with only a signature counts as not fetched.
bool HoldsFetchedProfile(const IMContact& record) {
    IMContact fields;
    ApplyProfileFields(fields, record);
    fields.statusText.clear();
    return fields != IMContact{};
}

std::string ContactCachePath(const std::string& dataFolder) {
    if (dataFolder.empty() || !platform::MakeFolders(dataFolder)) {
        // Gives an empty path when no folder is given or it cannot be created.
        return {};
    }
    return dataFolder + "/" + kContactCacheFileName;
}

bool SaveContactCache(const std::string& path, const std::vector<IMContact>& contacts, std::string* error) {
    // The file is created with mode 0600, readable and writable only by its owner.
    if (!platform::WriteFileAtomically(path, EncodeContactCache(contacts), 0600)) {
        if (error) {
            *error = "cannot write " + path + ": " + std::strerror(errno);
        }
        return false;
    }
    return true;
}

bool LoadContactCache(const std::string& path, std::vector<IMContact>& records, std::string* error) {
    std::string bytes;
    if (!platform::ReadWholeFile(path, bytes)) {
        if (error) {
            *error = errno == ENOENT ? std::string() : "cannot read " + path + ": " + std::strerror(errno);
        }
        return false;
    }
    std::string why;
    if (!DecodeContactCache(bytes, records, why)) {
        if (error) {
            *error = path + ": " + why;
        }
        return false;
    }
    return true;
}
