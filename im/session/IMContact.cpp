// Profile fields between IMContact and vcard-temp.
#include "im/session/IMContact.h"

// Copies the profile fields one by one and leaves every other field of `to` untouched.
void ApplyProfileFields(IMContact& to, const IMContact& from) {
    to.nickname = from.nickname;
    to.email = from.email;
    to.telephone = from.telephone;
    to.statusText = from.statusText;
    to.fullName = from.fullName;
    to.sex = from.sex;
    to.age = from.age;
    to.ageGroup = from.ageGroup;
    to.province = from.province;
    to.city = from.city;
    to.portrait = from.portrait;
}

std::unique_ptr<gloox::VCard> VCardFromProfile(const IMContact& own) {
    auto vcard = std::make_unique<gloox::VCard>();
    if (!own.nickname.empty()) {
        vcard->setNickname(own.nickname);
    }
    if (!own.fullName.empty()) {
        vcard->setFormattedname(own.fullName);
    }
    if (!own.city.empty() && !own.province.empty()) {
        // The home address carries only locality and region; its other parts are empty strings.
        vcard->addAddress("", "", "", own.city, own.province, "", "", gloox::VCard::AddrTypeHome);
    }
    if (!own.email.empty()) {
        vcard->addEmail(own.email, gloox::VCard::AddrTypeHome);
    }
    if (!own.telephone.empty()) {
        vcard->addTelephone(own.telephone, gloox::VCard::AddrTypeHome);
    }
    // These five are set even when empty, so an emptied field overwrites the stored one.
    vcard->setRole(own.sex);
    vcard->setNote(own.age);
    vcard->setDesc(own.ageGroup);
    vcard->setMailer(own.portrait);
    vcard->setTitle(own.statusText);
    return vcard;
}

// ageGroup is not read and stays empty, as do group, name, subscription and presence.
IMContact ProfileFromVCard(const gloox::VCard& vcard, const gloox::JID& owner) {
    IMContact c;
    c.id = owner.username();
    c.nickname = vcard.nickname();
    if (!vcard.emailAddresses().empty()) {
        // When several e-mail entries exist, the last one wins; the telephone and address lists
        // work the same way.
        c.email = vcard.emailAddresses().back().userid;
    }
    if (!vcard.telephone().empty()) {
        c.telephone = vcard.telephone().back().number;
    }
    c.statusText = vcard.title();
    c.portrait = vcard.mailer();
    if (!vcard.addresses().empty()) {
        c.province = vcard.addresses().back().region;
        c.city = vcard.addresses().back().locality;
    }
    c.fullName = vcard.formattedname();
    c.age = vcard.note();
    c.sex = vcard.role();
    return c;
}
