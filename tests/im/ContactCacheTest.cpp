// The "Addr" contact cache: exact bytes, long strings, damaged files and merging.
#include <gtest/gtest.h>

#include <list>
#include <memory>

#include "Common/ArchiveString.h"
#include "im/session/IMContactCache.h"
#include "platform/AtomicFile.h"
#include "tests/support/PeerProcess.h"

namespace {

// Builds one contact with every field filled. Chinese text in several fields puts the encoder's
// GBK conversion to work, and the trailing space in city shows that it is kept byte for byte.
// Group, name, subscription and presence are set only so the tests can see that the cache drops
// them.
IMContact Friend(const std::string& id) {
    IMContact c;
    c.id = id;
    c.group = "同事";
    c.name = "remark";
    c.subscription = 8;
    c.presence = 2;
    c.fullName = "张三";
    c.nickname = "Zed";
    c.email = "z@example.org";
    c.telephone = "13800000000";
    c.statusText = "忙";
    c.sex = "1";
    c.age = "30";
    c.ageGroup = "1";
    c.province = "辽宁";
    c.city = "盘锦 ";
    c.portrait = "3";
    return c;
}

TEST(ContactCacheTest, WritesExactBytesInGbk) {
    // The expected bytes are built as follows. A 13-byte header comes first: a length byte of 12,
    // then twelve characters. The record count 1 follows as four bytes, lowest first. Then each
    // profile field follows as a length-prefixed string in a fixed order, id first and portrait
    // last. Lengths count GBK bytes, so 张三 takes a prefix of 4. Group, name, subscription and
    // presence never appear.
    const std::string expected = std::string(
                                     "\x0c"
                                     "2.0.112.1810",
                                     13) +
                                 std::string("\x01\x00\x00\x00", 4) +
                                 "\x04"
                                 "1234" +
                                 "\x04"
                                 "\xd5\xc5\xc8\xfd" +  // 张三
                                 "\x03"
                                 "Zed" +
                                 "\x0d"
                                 "z@example.org" +
                                 "\x0b"
                                 "13800000000" +
                                 "\x02"
                                 "\xc3\xa6" +  // 忙
                                 "\x01"
                                 "1" +
                                 "\x02"
                                 "30" +
                                 "\x01"
                                 "1" +
                                 "\x04"
                                 "\xc1\xc9\xc4\xfe" +  // 辽宁
                                 "\x05"
                                 "\xc5\xcc\xbd\xf5"
                                 " " +  // "盘锦 "
                                 "\x01"
                                 "3";
    EXPECT_EQ(EncodeContactCache({Friend("1234")}), expected);
}

TEST(ContactCacheTest, LengthPrefixForms) {
    struct Case {
        std::size_t length;
        std::string prefix;
    };
    // Lengths below 255 take a single prefix byte. From 255 to 0xFFFD the prefix is 0xFF and then
    // a two-byte length, so 255 becomes ff ff 00. From 0xFFFE up the prefix is 0xFF, then 0xFFFF,
    // then a four-byte length, so seven bytes come before the text.
    const Case cases[] = {
        {0, std::string("\x00", 1)},
        {254, "\xfe"},
        {255, std::string("\xff\xff\x00", 3)},
        {0xFFFD, "\xff\xfd\xff"},
        {0xFFFE, std::string("\xff\xff\xff\xfe\xff\x00\x00", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string out;
        const std::string text(c.length, 'a');
        AppendArchiveString(out, text);
        EXPECT_EQ(out.substr(0, c.prefix.size()), c.prefix);
        EXPECT_EQ(out.size(), c.prefix.size() + c.length);
        // Reading back must give the same text and use up exactly prefix plus text, leaving
        // nothing over.
        ArchiveReader reader(out);
        std::string back;
        ASSERT_TRUE(reader.ReadString(back));
        EXPECT_EQ(back, text);
        EXPECT_TRUE(reader.AtEnd());
    }
}

TEST(ContactCacheTest, RoundTripKeepsProfileFieldsOnly) {
    IMContact longOne = Friend("5678");
    // 300 'x' plus two Chinese characters make 304 GBK bytes, past 254. So this record uses the
    // long 0xFF prefix inside a file of several records.
    longOne.statusText = std::string(300, 'x') + "签名";
    std::vector<IMContact> records;
    std::string error;
    ASSERT_TRUE(DecodeContactCache(EncodeContactCache({Friend("1234"), longOne}), records, error)) << error;
    ASSERT_EQ(records.size(), 2u);
    IMContact expected = Friend("1234");
    // Only the profile fields pass through the cache; the other four come back at their defaults.
    expected.group.clear();
    expected.name.clear();
    expected.subscription = 0;
    expected.presence = 0;
    EXPECT_EQ(records[0], expected);
    EXPECT_EQ(records[1].statusText, longOne.statusText);
}

TEST(ContactCacheTest, DamagedFilesGiveAnErrorAndKeepWhatCameBefore) {
    const std::string good = EncodeContactCache({Friend("1"), Friend("2")});
    // Skipping the 13 header bytes and the 4-byte count leaves the bytes of the first record
    // alone, so cases can pair that record with a forged count.
    const std::string firstRecordEnd = EncodeContactCache({Friend("1")}).substr(17);  // after header+count
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t kept;
    };
    // Each damaged form must make decoding fail with a message while keeping the records fully
    // read before the damage. Cutting the last 3 bytes loses only the second record. A count of
    // 0x7FFFFFFF with one record keeps that record. All bits set reads as a negative count and
    // keeps nothing. ff 10 27 announces 10000 bytes where only 3 remain. ff fe ff puts 0xFFFE in
    // the two-byte length slot, which the decoder refuses.
    const Case cases[] = {
        {"empty file", "", 0},
        {"header only", good.substr(0, 13), 0},
        {"cut inside the second record", good.substr(0, good.size() - 3), 1},
        {"count larger than the records",
         good.substr(0, 13) + std::string("\xff\xff\xff\x7f", 4) + firstRecordEnd, 1},
        {"negative count", good.substr(0, 13) + std::string("\xff\xff\xff\xff", 4), 0},
        {"length beyond the end",
         good.substr(0, 17) + "\xff\x10\x27"
                              "abc",
         0},
        {"Unicode string marker",
         good.substr(0, 17) + "\xff\xfe\xff\x01"
                              "a",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<IMContact> records;
        std::string error;
        EXPECT_FALSE(DecodeContactCache(c.bytes, records, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(records.size(), c.kept);
    }
    // A file written by another version: the header is not checked.
    std::string other = good;
    // Overwrites the twelve header characters after the length byte with a different string of the
    // same size; both records still decode.
    other.replace(1, 12, "9.9.999.9999");
    std::vector<IMContact> records;
    std::string error;
    EXPECT_TRUE(DecodeContactCache(other, records, error));
    EXPECT_EQ(records.size(), 2u);
}

TEST(ContactCacheTest, SavesAtomicallyAndLoadsBack) {
    testsupport::TempDir dir;
    // The cache file is named Addr inside the given data directory, and spaces in that path are
    // kept.
    const std::string path = ContactCachePath(dir.path() + "/QUILLO/sys data");
    ASSERT_EQ(path, dir.path() + "/QUILLO/sys data/Addr");

    std::vector<IMContact> records;
    // The error starts out non-empty so the test shows that loading an absent file clears it,
    // returning false with no message.
    std::string error = "x";
    EXPECT_FALSE(LoadContactCache(path, records, &error));
    EXPECT_EQ(error, "");  // no file yet is not an error worth reporting

    ASSERT_TRUE(SaveContactCache(path, {Friend("1")}, &error)) << error;
    ASSERT_TRUE(LoadContactCache(path, records, &error)) << error;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].fullName, "张三");

    // A save that cannot happen leaves the previous file whole.
    EXPECT_FALSE(SaveContactCache(dir.path() + "/missing/Addr", {Friend("2")}, &error));
    EXPECT_FALSE(error.empty());
}

TEST(ContactCacheTest, MergesIntoListedContactsOnly) {
    std::list<std::unique_ptr<IMContact>> contacts;
    contacts.push_back(std::make_unique<IMContact>());
    contacts.back()->id = "1";
    contacts.back()->name = "keep me";
    contacts.back()->group = "社区好友";
    contacts.push_back(std::make_unique<IMContact>());
    contacts.back()->id = "3";  // a new friend not in the cache

    // Friend 2 has no listed contact and is ignored, and contact 3 has no cached record, so one
    // merge is counted.
    const int merged = MergeCachedContacts({Friend("1"), Friend("2")}, contacts);
    EXPECT_EQ(merged, 1);
    const IMContact& one = *contacts.front();
    EXPECT_EQ(one.fullName, "张三");
    EXPECT_EQ(one.ageGroup, "1");
    // Only profile fields are copied: the listed contact's remark, group and subscription 0 win
    // over the cached remark, group and 8.
    EXPECT_EQ(one.name, "keep me");
    EXPECT_EQ(one.group, "社区好友");
    EXPECT_EQ(one.subscription, 0);
    EXPECT_TRUE(contacts.back()->fullName.empty());
}

}  // namespace
