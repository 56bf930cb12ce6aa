// Header name tables.
#include "sip/message/SipHeaderTables.h"

#include <cstdint>
#include <cstring>

#include "sip/text/SipText.h"

namespace {

// A compact letter of 0 means the header has no one-letter name.
struct Entry {
    const char* name;
    char compact;
};

// The position in this table is the index returned for table A, and the compact letters feed
// Index::compact; the array size comes from e_hA_count, so an extra entry does not compile.
constexpr Entry kTableA[e_hA_count] = {
    {"Allow", 0},
    {"Authorization", 0},
    {"Call-ID", 'i'},
    {"Call-Info", 0},
    {"Contact", 'm'},
    {"Content-Length", 'l'},
    {"Content-Type", 'c'},
    {"CSeq", 0},
    {"Date", 0},
    {"Expires", 0},
    {"From", 'f'},
    {"Max-Forwards", 0},
    {"Min-Expires", 0},
    {"Organization", 0},
    {"Priority", 0},
    {"Proxy-Authenticate", 0},
    {"Proxy-Authorization", 0},
    {"Proxy-Require", 0},
    {"Record-Route", 0},
    {"Reply-to", 0},
    {"Require", 0},
    {"Route", 0},
    {"Subject", 's'},
    {"Supported", 'k'},
    {"Timestamp", 0},
    {"To", 't'},
    {"Via", 'v'},
    {"Warning", 0},
    {"WWW-Authenticate", 0},
    {"User-Agent", 0},
    {"X-UTINFO", 0},
};

// The position here is the table B index; these names have no compact form.
constexpr const char* kTableB[e_hB_count] = {
    "Accept",
    "Accept-Encoding",
    "Accept-Language",
    "Alert-Info",
    "Authentication-Info",
    "Content-Disposition",
    "Content-Encoding",
    "Content-Language",
    "MIME-Version",
    "Error-Info",
    "In-Reply-To",
    "Retry-After",
    "Server",
    "Unsupported",
    "RSeq",
    "RAck",
    "Event",
    "Subscription-State",
    "X-UTSINGLESI",
    "Subscription-Expires",
    "X-ISMARTREL",
    "P-Asserted-Identity",
    "Reason",
};

// Entries by lower-cased first letter and name length: a lookup compares one or two names.
constexpr int kMaxNameLength = 24;
// Each bucket holds at most three names; since kIndex is built at compile time, a fourth name with
// the same first letter and length would stop compilation.
constexpr int kPerSlot = 3;

// Maps a first letter and length to the few table entries that can match, so a lookup compares
// whole names only against them.
struct Index {
    struct Slot {
        char table;
        signed char index;
    };
    struct Bucket {
        int count;
        Slot slots[kPerSlot];
    };
    // Indexed by letter 0 to 25 and name length 0 to 24; for example, "Content-Encoding" and
    // "Content-Language" share bucket ['c' - 'a'][16].
    Bucket buckets[26][kMaxNameLength + 1];
    // Compact letters of table A.
    signed char compact[26];

    // Every compact slot starts at -1, which LookupSipHeader reads as no header for that letter.
    constexpr Index() : buckets{}, compact{} {
        for (int i = 0; i < 26; ++i) {
            compact[i] = -1;
        }
        for (int i = 0; i < e_hA_count; ++i) {
            Add('A', i, kTableA[i].name);
            if (kTableA[i].compact != 0) {
                compact[kTableA[i].compact - 'a'] = static_cast<signed char>(i);
            }
        }
        for (int i = 0; i < e_hB_count; ++i) {
            Add('B', i, kTableB[i]);
        }
    }
    // Letters fold by subtracting 'A' or 'a', so each name is expected to start with an ASCII
    // letter.
    constexpr void Add(char table, int index, const char* name) {
        const char first = name[0];
        const int letter = (first >= 'A' && first <= 'Z') ? first - 'A' : first - 'a';
        int length = 0;
        while (name[length] != '\0') {
            ++length;
        }
        Bucket& b = buckets[letter][length];
        b.slots[b.count++] = Slot{table, static_cast<signed char>(index)};
    }
};

// Built once at compile time; lookups read it without any setup.
constexpr Index kIndex;

// Every name of both tables in lower case, read a word at a time by SameName.
struct LowerNames {
    // Rows are zero-filled past each name, and SameName reads only the first n bytes.
    char a[e_hA_count][kMaxNameLength + 1];
    char b[e_hB_count][kMaxNameLength + 1];

    constexpr LowerNames() : a{}, b{} {
        for (int i = 0; i < e_hA_count; ++i) {
            Copy(a[i], kTableA[i].name);
        }
        for (int i = 0; i < e_hB_count; ++i) {
            Copy(b[i], kTableB[i]);
        }
    }
    // Only ASCII capitals are lowered; "-" and other bytes are copied unchanged.
    static constexpr void Copy(char* out, const char* name) {
        for (int i = 0; name[i] != '\0'; ++i) {
            out[i] = (name[i] >= 'A' && name[i] <= 'Z') ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        }
    }
};

constexpr LowerNames kLower;

// memcpy reads a word from any address without alignment or aliasing concerns.
template <typename T>
inline T Load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Header names hold letters and "-" only, so setting bit 5 of every byte folds case without
// mixing them up (the one other byte that folds onto "-" is CR, which never is inside a line).
// Words overlap at the end instead of reading past the name; `name` and `lower` have `n` bytes.
inline bool SameName(const char* name, const char* lower, std::size_t n) {
    // Here n is at least 2, since LookupSipHeader handles lengths 0 and 1 before calling.
    if (n >= 8) {
        constexpr std::uint64_t fold = 0x2020202020202020ull;
        // The loop stops before the last word, so n = 8 skips it and n = 12 checks bytes 0-7 here,
        // then bytes 4-11 below.
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            if ((Load<std::uint64_t>(name + i) | fold) != Load<std::uint64_t>(lower + i)) {
                return false;
            }
        }
        return (Load<std::uint64_t>(name + n - 8) | fold) == Load<std::uint64_t>(lower + n - 8);
    }
    // Two 4-byte words, at the start and at the end, cover 4 to 7 bytes, overlapping in the
    // middle.
    if (n >= 4) {
        constexpr std::uint32_t fold = 0x20202020u;
        return (Load<std::uint32_t>(name) | fold) == Load<std::uint32_t>(lower) &&
               (Load<std::uint32_t>(name + n - 4) | fold) == Load<std::uint32_t>(lower + n - 4);
    }
    // Two or three bytes are covered by two overlapping 2-byte loads.
    constexpr std::uint16_t fold = 0x2020u;
    return (Load<std::uint16_t>(name) | fold) == Load<std::uint16_t>(lower) &&
           (Load<std::uint16_t>(name + n - 2) | fold) == Load<std::uint16_t>(lower + n - 2);
}

}  // namespace

// A default SipHeaderId is returned for an empty or too long name, one not starting with a letter,
// or a name no table holds.
SipHeaderId LookupSipHeader(std::string_view name) {
    if (name.empty() || name.size() > static_cast<std::size_t>(kMaxNameLength)) {
        return {};
    }
    const char first = SipText::Lower(name[0]);
    if (first < 'a' || first > 'z') {
        return {};
    }
    const int letter = first - 'a';
    // A one-letter name is a compact form, so "v" finds Via through Index::compact.
    if (name.size() == 1) {
        const int i = kIndex.compact[letter];
        return i < 0 ? SipHeaderId{} : SipHeaderId{'A', i};
    }
    // Only names of this exact first letter and length are compared, and the first match wins.
    const auto& bucket = kIndex.buckets[letter][name.size()];
    for (int s = 0; s < bucket.count; ++s) {
        const auto& slot = bucket.slots[s];
        const char* lower = slot.table == 'A' ? kLower.a[slot.index] : kLower.b[slot.index];
        if (SameName(name.data(), lower, name.size())) {
            return {slot.table, slot.index};
        }
    }
    return {};
}

// An index out of range gives "" rather than reading past the table.
const char* SipHeaderNameA(int index) {
    return index >= 0 && index < e_hA_count ? kTableA[index].name : "";
}

// Out-of-range indexes give 0, the same as a header without a compact letter.
char SipHeaderCompactA(int index) {
    return index >= 0 && index < e_hA_count ? kTableA[index].compact : 0;
}

const char* SipHeaderNameB(int index) {
    return index >= 0 && index < e_hB_count ? kTableB[index] : "";
}
