// One IM contact (a friend, a stranger who wrote, a suggested person) or the user's own profile,
// and how its profile travels in a vCard (vcard-temp).
#pragma once

#include <gloox/jid.h>
#include <gloox/vcard.h>

#include <memory>
#include <string>

inline constexpr const char* kDefaultGroup = "社区好友";
inline constexpr const char* kStrangerGroup = "陌生人";

struct IMContact {
    std::string group;     // first roster group, "社区好友" when none, "陌生人" for a stranger
    std::string id;        // IM number: the user part of the JID
    std::string name;      // roster name, the user's remark name
    int subscription = 0;  // gloox::SubscriptionType; 8 (both) for friends, 0 for strangers
    int presence = 0;      // gloox::Presence::PresenceType
    std::string email;
    std::string telephone;
    std::string statusText;  // the signature
    std::string nickname;
    std::string fullName;
    std::string sex;       // "0" or "1"
    std::string age;       // years, decimal
    std::string ageGroup;  // "0" (to 22), "1" (23-30), "2" (31-40), "3" (over 40)
    std::string province;
    std::string city;
    std::string portrait;  // portrait number, decimal

    bool operator==(const IMContact&) const = default;
};

// Copies the eleven profile fields (nickname, email, telephone, statusText, fullName, sex, age,
// ageGroup, province, city, portrait); id, group, name, subscription and presence stay.
void ApplyProfileFields(IMContact& to, const IMContact& from);

// The own profile as the vCard to store: NICKNAME, FN, EMAIL, TEL only when set; one home ADR
// only when both city and province are set; ROLE, NOTE, DESC, MAILER, TITLE always.
std::unique_ptr<gloox::VCard> VCardFromProfile(const IMContact& own);

// A received vCard as a profile record. The IM number is the owner's user part; e-mail,
// telephone and address come from the last entry of their lists; DESC is not read.
IMContact ProfileFromVCard(const gloox::VCard& vcard, const gloox::JID& owner);
