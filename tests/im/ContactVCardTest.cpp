// The own profile as a vCard and a received vCard as a profile.
#include <gtest/gtest.h>

#include <gloox/tag.h>

#include <memory>

#include "im/session/IMContact.h"

namespace {

// A full own profile. City ends in a space and ageGroup is set so the tests can see where each
// lands in the vCard.
IMContact Own() {
    IMContact own;
    own.id = "1001";
    own.nickname = "小明";
    own.fullName = "王小明";
    own.email = "m@x.org";
    own.telephone = "13800000000";
    own.statusText = "今天很忙";
    own.sex = "1";
    own.age = "28";
    own.ageGroup = "1";
    own.province = "辽宁";
    own.city = "盘锦 ";
    own.portrait = "12";
    return own;
}

TEST(ContactVCardTest, OwnProfileRoundTrip) {
    const IMContact own = Own();
    const std::unique_ptr<gloox::VCard> card = VCardFromProfile(own);
    EXPECT_EQ(card->nickname(), "小明");
    EXPECT_EQ(card->formattedname(), "王小明");
    ASSERT_EQ(card->addresses().size(), 1u);
    EXPECT_EQ(card->addresses().front().locality, "盘锦 ");
    EXPECT_EQ(card->addresses().front().region, "辽宁");
    EXPECT_TRUE(card->addresses().front().home);
    EXPECT_EQ(card->desc(), "1");

    // The node of the JID becomes the id and its resource is ignored; city keeps its trailing
    // space through the ADR locality.
    const IMContact back = ProfileFromVCard(*card, gloox::JID("1001@127.0.0.1/Vesko"));
    IMContact expected = own;
    expected.ageGroup.clear();  // DESC is not read back
    EXPECT_EQ(back, expected);
}

TEST(ContactVCardTest, OptionalPartsAreLeftOut) {
    IMContact own = Own();
    own.city.clear();
    own.nickname.clear();
    own.email.clear();
    own.telephone.clear();
    const std::unique_ptr<gloox::VCard> card = VCardFromProfile(own);
    EXPECT_TRUE(card->addresses().empty());  // no ADR at all without a city, even with a province
    EXPECT_TRUE(card->emailAddresses().empty());
    EXPECT_TRUE(card->telephone().empty());
    // The serialized tag shows which elements exist at all: NICKNAME is absent while TITLE is
    // still written.
    std::unique_ptr<gloox::Tag> tag(card->tag());
    EXPECT_EQ(tag->findChild("NICKNAME"), nullptr);
    EXPECT_NE(tag->findChild("TITLE"), nullptr);
}

// When a card holds several emails, telephones or addresses, the profile takes the last of each
// whatever its type, so here the work address wins over the home one.
TEST(ContactVCardTest, LastEntriesWin) {
    gloox::VCard card;
    card.addEmail("first@x.org", gloox::VCard::AddrTypeHome);
    card.addEmail("second@x.org", gloox::VCard::AddrTypeWork);
    card.addTelephone("1", gloox::VCard::AddrTypeHome);
    card.addTelephone("2", gloox::VCard::AddrTypeHome);
    card.addAddress("", "", "", "大连", "辽宁", "", "", gloox::VCard::AddrTypeHome);
    card.addAddress("", "", "", "广州", "广东", "", "", gloox::VCard::AddrTypeWork);
    const IMContact c = ProfileFromVCard(card, gloox::JID("7@127.0.0.1"));
    EXPECT_EQ(c.id, "7");
    EXPECT_EQ(c.email, "second@x.org");
    EXPECT_EQ(c.telephone, "2");
    EXPECT_EQ(c.city, "广州");
    EXPECT_EQ(c.province, "广东");
}

}  // namespace
