// The contact cache "Addr": the profile fields of the IM contacts, kept between runs so the
// friends' vCards need not be fetched at every login.
//
// Bytes (little-endian, CArchive strings in GBK, see ArchiveString.h):
//   header string "2.0.112.1810" | int32 count | per contact 12 strings:
//   id, fullName, nickname, email, telephone, statusText, sex, age, ageGroup, province, city, portrait
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "im/session/IMContact.h"

inline constexpr const char* kContactCacheFileName = "Addr";
inline constexpr const char* kContactCacheHeader = "2.0.112.1810";

// The file's bytes for these contacts (group, name, subscription, presence are not stored).
std::string EncodeContactCache(const std::vector<IMContact>& contacts);

// Reads the bytes; the header is not checked (other versions are read the same way). On
// damage returns false with a clear `error`, keeping in `records` what was read before it.
bool DecodeContactCache(std::string_view bytes, std::vector<IMContact>& records, std::string& error);

// "<dataFolder>/Addr", creating the folder when it is missing; empty when it cannot be made.
std::string ContactCachePath(const std::string& dataFolder);

// Writes the file atomically (the old file stays whole if anything fails).
bool SaveContactCache(const std::string& path, const std::vector<IMContact>& contacts, std::string* error);
// False when the file cannot be read (`error` empty when it does not exist) or is damaged.
bool LoadContactCache(const std::string& path, std::vector<IMContact>& records, std::string* error);

// Whether a record holds a profile fetched from the server. The file has no mark of its own for
// it, and every run writes each friend, fetched or not, so the fields tell: a fetched profile
// has at least one field besides the status text (a vCard stored by this program always carries
// the nickname), while a friend never fetched has none but the status text its presences bring.
// A friend whose vCard is empty counts as never fetched and is asked again at a login.
bool HoldsFetchedProfile(const IMContact& record);

// Gives each contact whose IM number is byte-equal to a record's the record's profile fields;
// records for no listed contact are dropped. Works on values, pointers and smart pointers.
template <typename Contacts>
int MergeCachedContacts(const std::vector<IMContact>& records, Contacts& contacts) {
    int merged = 0;
    for (const IMContact& record : records) {
        for (auto& entry : contacts) {
            IMContact& contact = [&]() -> IMContact& {
                if constexpr (std::is_same_v<std::decay_t<decltype(entry)>, IMContact>) {
                    return entry;
                } else {
                    return *entry;
                }
            }();
            if (contact.id == record.id) {
                ApplyProfileFields(contact, record);
                ++merged;
                break;
            }
        }
    }
    return merged;
}
