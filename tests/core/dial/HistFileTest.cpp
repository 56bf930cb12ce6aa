// "Hist.dat": golden bytes, archive string prefixes, GBK text, the nine-record store and what
// happens with files that are cut short, padded or lying about their count.
#include <gtest/gtest.h>

#include <filesystem>

#include "Common/ArchiveString.h"
#include "core/dial/CallHistory.h"
#include "core/dial/HistFile.h"
#include "platform/AtomicFile.h"
#include "tests/support/PeerProcess.h"

namespace {

const char* const kStart = "Wed Jan 02 02:03:55 1980\n";
const char* const kEnd = "Wed Jan 02 02:05:01 1980\n";

// Each value is cast to char, so values above 127 such as 0xFF or 0xBF land in the string as those
// raw bytes.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) {
        s.push_back(static_cast<char>(v));
    }
    return s;
}

TEST(HistFile, GoldenBytesOfOneRecord) {
    const std::string bytes = EncodeHistFile({{"80000", kStart, kEnd}});
    // The layout is a length-prefixed version string, a 4-byte little-endian record count, then
    // each field with its own length prefix. 12 is the length of "2.0.112.1810", 5 is the length
    // of "80000", and 25 is the 24 visible characters of kStart plus its newline.
    std::string expected = Bytes({12}) + "2.0.112.1810" + Bytes({1, 0, 0, 0}) + Bytes({5}) + "80000" +
                           Bytes({25}) + kStart + Bytes({25}) + kEnd;
    EXPECT_EQ(bytes, expected);
    // With no records, only the header remains, followed by a count of zero.
    EXPECT_EQ(EncodeHistFile({}), Bytes({12}) + "2.0.112.1810" + Bytes({0, 0, 0, 0}));
}

TEST(HistFile, BlankStartAndChineseTextAreStoredAsGbk) {
    const std::string bytes = EncodeHistFile({{"客服", " ", kEnd}});
    // "客服" is BF CD B7 FE in GBK.
    EXPECT_NE(bytes.find(Bytes({4, 0xBF, 0xCD, 0xB7, 0xFE, 1, ' '})), std::string::npos);
    const HistDecodeResult back = DecodeHistFile(bytes);
    ASSERT_TRUE(back.ok()) << back.error;
    ASSERT_EQ(back.records.size(), 1u);
    EXPECT_EQ(back.records[0], (CallRecord{"客服", " ", kEnd}));
}

TEST(HistFile, ArchiveStringLengthPrefixes) {
    const struct {
        std::size_t length;
        std::string prefix;
    } cases[] = {
        {0, Bytes({0})},
        {254, Bytes({0xFE})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {0xFFFD, Bytes({0xFF, 0xFD, 0xFF})},
        {0xFFFE, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {0x10000, Bytes({0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00})},
    };
    // Each case checks that the prefix has the expected bytes and size. It then checks that a
    // number of that length survives a full encode and decode through the history file.
    for (const auto& c : cases) {
        std::string out;
        AppendArchiveString(out, std::string(c.length, '7'));
        EXPECT_EQ(out.substr(0, c.prefix.size()), c.prefix) << c.length;
        EXPECT_EQ(out.size(), c.prefix.size() + c.length) << c.length;
        // And each prefix reads back.
        const std::string file = EncodeHistFile({{std::string(c.length, '7'), " ", kEnd}});
        const HistDecodeResult back = DecodeHistFile(file);
        ASSERT_TRUE(back.ok()) << c.length << " " << back.error;
        EXPECT_EQ(back.records.at(0).number.size(), c.length);
    }
}

TEST(HistFile, DamagedFilesKeepTheWholeRecordsBeforeTheDamage) {
    const std::string good = EncodeHistFile({{"80000", kStart, kEnd}, {"80001", " ", kEnd}});
    // Every cut of the file: never a crash, never a half record.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const HistDecodeResult r = DecodeHistFile(std::string_view(good).substr(0, n));
        EXPECT_FALSE(r.ok()) << n;
        EXPECT_LE(r.records.size(), 1u) << n;
        for (const CallRecord& rec : r.records) {
            EXPECT_EQ(rec.number, "80000");
        }
    }
    // A count far beyond the records (no allocation from it), a wide-string marker, trailing bytes.
    std::string lying = good;
    // Bytes 13 to 16 hold the record count, after the 1-byte prefix and the 12-character version
    // string. Writing FF FF FF 7F makes the count 0x7FFFFFFF, though only two records follow.
    lying[13] = static_cast<char>(0xFF), lying[14] = static_cast<char>(0xFF),
    lying[15] = static_cast<char>(0xFF);
    lying[16] = static_cast<char>(0x7F);
    const HistDecodeResult r = DecodeHistFile(lying);
    EXPECT_FALSE(r.ok());
    // The decode is reported as failed, yet both records that really are in the file are still
    // returned.
    EXPECT_EQ(r.records.size(), 2u);
    EXPECT_FALSE(DecodeHistFile(Bytes({12}) + "2.0.112.1810" + Bytes({1, 0, 0, 0, 0xFF, 0xFE, 0xFF})).ok());
    // A single trailing byte after the last record is enough to fail the decode, but the records
    // before it are kept.
    EXPECT_FALSE(DecodeHistFile(good + "x").ok());
    EXPECT_EQ(DecodeHistFile(good + "x").records.size(), 2u);
}

class HistStore : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder, so no Hist.dat is left over from another test.
    std::string Path() const { return dir.File("Hist.dat"); }
    // The number is "8000" followed by i, so Rec(11) gives "800011", which is the last number
    // checked in the twelve-record test.
    static CallRecord Rec(int i) { return {"8000" + std::to_string(i), kStart, kEnd}; }
    testsupport::TempDir dir;
};

TEST_F(HistStore, TenthNumberDropsTheOldestAndARepeatedNumberIsUpdatedInPlace) {
    CallHistory h(Path());
    EXPECT_FALSE(h.Load()) << "no file yet";
    EXPECT_TRUE(h.LastError().empty());
    for (int i = 0; i < 10; ++i) {
        // After ten adds only nine are kept: "80000" is dropped, leaving "80001" to "80009".
        h.Add(Rec(i));
    }
    ASSERT_EQ(h.Records().size(), 9u);
    EXPECT_EQ(h.Records().front().number, "80001");
    // "80005" is already at index 4, so this add replaces its times at that index. The list does
    // not grow or reorder.
    h.Add({"80005", " ", "later\n"});
    ASSERT_EQ(h.Records().size(), 9u);
    EXPECT_EQ(h.Records()[4].number, "80005");
    EXPECT_EQ(h.Records()[4].startTime, " ");
    EXPECT_EQ(h.Records()[4].endTime, "later\n");
    // A second history loading the same path sees every add, so each Add also writes the file.
    CallHistory again(Path());
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Records(), h.Records());
}

TEST_F(HistStore, AFileOfTwelveRecordsLoadsAsItsLastNine) {
    std::vector<CallRecord> twelve;
    for (int i = 0; i < 12; ++i) {
        twelve.push_back(Rec(i));
    }
    ASSERT_TRUE(platform::WriteFileAtomically(Path(), EncodeHistFile(twelve)));
    CallHistory h(Path());
    ASSERT_TRUE(h.Load());
    ASSERT_EQ(h.Records().size(), 9u);
    // Of Rec(0) to Rec(11), only the last nine are kept, which are Rec(3) to Rec(11).
    EXPECT_EQ(h.Records().front().number, "80003");
    EXPECT_EQ(h.Records().back().number, "800011");
}

TEST_F(HistStore, ADamagedFileIsKeptAsideAndItsWholeRecordsSurvive) {
    const std::string good = EncodeHistFile({Rec(1), Rec(2)});
    // Removing the last 4 bytes breaks the second record, while the first stays whole.
    const std::string cut = good.substr(0, good.size() - 4);
    ASSERT_TRUE(platform::WriteFileAtomically(Path(), cut));
    CallHistory h(Path());
    EXPECT_FALSE(h.Load());
    EXPECT_FALSE(h.LastError().empty());
    ASSERT_EQ(h.Records().size(), 1u);
    EXPECT_EQ(testsupport::ReadTextFile(Path() + ".bad"), cut);
    // This add rewrites the file from the surviving record plus the new one, so the next load
    // succeeds with two records.
    h.Add(Rec(3));
    CallHistory again(Path());
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Records().size(), 2u);
}

TEST_F(HistStore, AnEmptyFileIsAnEmptyHistoryNotADamagedOne) {
    ASSERT_TRUE(testsupport::WriteTextFile(Path(), ""));
    CallHistory h(Path());
    // A zero-byte file counts as a valid empty history, not as damage. No error is set and no
    // ".bad" copy is made.
    EXPECT_TRUE(h.Load());
    EXPECT_TRUE(h.LastError().empty());
    EXPECT_TRUE(h.Records().empty());
    EXPECT_FALSE(std::filesystem::exists(Path() + ".bad"));
}

TEST_F(HistStore, AnUnwritableFolderLeavesTheOldFileAndTheListInMemory) {
    // A parent that is a file fails for root too.
    CallHistory h(dir.File("not-a-folder/Hist.dat"));
    ASSERT_TRUE(testsupport::WriteTextFile(dir.File("not-a-folder"), "x"));
    // Saving fails because the parent path is a regular file, yet the record stays in memory and
    // LastError is set.
    h.Add(Rec(1));
    EXPECT_EQ(h.Records().size(), 1u);
    EXPECT_FALSE(h.LastError().empty());
}

}  // namespace
