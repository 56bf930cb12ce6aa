// The INI reader and writer: record forms, lookups, where new keys go, and what is kept.
#include "app/Ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/PeerProcess.h"

namespace {

// Builds an expected non-verbatim record for comparison with operator==. A commentChar of ' '
// marks a line that is not commented out.
IniRecord Entry(std::string comment, char commentChar, std::string section, std::string key,
                std::string value) {
    IniRecord record;
    record.comment = std::move(comment);
    record.commentChar = commentChar;
    record.section = std::move(section);
    record.key = std::move(key);
    record.value = std::move(value);
    return record;
}

// Each test gets its own temporary folder with PRESET.DAT in it. Write fails the test at once if
// the file cannot be written.
class IniFile : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string path = dir.File("PRESET.DAT");

    void Write(const std::string& text) { ASSERT_TRUE(testsupport::WriteTextFile(path, text)); }
    std::string Read() const { return testsupport::ReadTextFile(path); }
};

// Fourteen lines give ten records. Comment lines are gathered, with CRLF turned into LF, into the
// comment of the next record. Blank and whitespace-only lines are dropped. "#T1=500" and ";[OLD]"
// become records carrying their mark. The section name carries over to each key below it.
TEST(IniParse, RecordForms) {
    const auto records = Ini::ParseRecords(
        "# about the file\r\n"
        "; second comment\r\n"
        "[SETTINGS]\r\n"
        "city=深圳\r\n"
        "  key = value  \r\n"
        "#T1=500\r\n"
        "\r\n"
        "  \t\r\n"
        "url=http://x/?a=b\r\n"
        "note=[x]\r\n"
        ";[OLD]\n"
        "garbage line\n"
        "[a]b]\n"
        "# trailing comment\n");
    ASSERT_EQ(records.size(), 10u);
    EXPECT_EQ(records[0], Entry("# about the file\n; second comment\n", ' ', "SETTINGS", "", ""));
    EXPECT_EQ(records[1], Entry("", ' ', "SETTINGS", "city", "深圳"));
    // Only the line's outer whitespace is trimmed, not the whitespace around '='. So "  key =
    // value  " gives the key "key " and the value " value".
    EXPECT_EQ(records[2], Entry("", ' ', "SETTINGS", "key ", " value"));
    EXPECT_EQ(records[3], Entry("", '#', "SETTINGS", "T1", "500"));
    EXPECT_EQ(records[4], Entry("", ' ', "SETTINGS", "url", "http://x/?a=b"));
    // A value with brackets is still a key line: only "[...]" as a whole is a section header.
    EXPECT_EQ(records[5], Entry("", ' ', "SETTINGS", "note", "[x]"));
    EXPECT_EQ(records[6], Entry("", ';', "OLD", "", ""));
    EXPECT_TRUE(records[7].verbatim);
    EXPECT_EQ(records[7].line, "garbage line");
    // "[a]b]" as a whole is a header, and the name is everything between the outer brackets.
    EXPECT_EQ(records[8], Entry("", ' ', "a]b", "", ""));
    EXPECT_TRUE(records[9].verbatim);
    EXPECT_EQ(records[9].comment, "# trailing comment\n");
    EXPECT_EQ(records[9].line, "");
}

// "# see [docs" is not a whole "[...]" and "#=nothing" has no key, so both stay comment text of
// the [S] record.
TEST(IniParse, CommentLinesThatOnlyMentionBracketsStayComments) {
    const auto records = Ini::ParseRecords("# see [docs\n#=nothing\n[S]\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].comment, "# see [docs\n#=nothing\n");
    EXPECT_EQ(records[0].section, "S");
}

// Writing ends every line with CRLF. Active records get a leading space, commented ones start with
// their mark, and unparsed lines are written as read. Reading the output again gives equal
// records.
TEST(IniParse, EverythingReadIsWrittenBackAndReadTheSame) {
    const std::string text =
        "; head\n[SETTINGS]\ncity=x\n#T1=5\nodd line without equals\n=no key\n[[nested]]\nk=v=w\n;tail\n";
    const auto records = Ini::ParseRecords(text);
    const std::string written = Ini::FormatRecords(records);
    EXPECT_EQ(written,
              "; head\r\n [SETTINGS]\r\n city=x\r\n#T1=5\r\nodd line without equals\r\n=no key\r\n"
              " [[nested]]\r\n k=v=w\r\n;tail\r\n");
    EXPECT_EQ(Ini::ParseRecords(written), records);
}

// By default both ends lose spaces, tabs, CR and LF. The second argument replaces that set.
TEST(IniParse, Trim) {
    EXPECT_EQ(Ini::Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(Ini::Trim(" \t\r\n"), "");
    EXPECT_EQ(Ini::Trim("xaxbx", "x"), "axb");
}

// Section names match case-sensitively.
TEST_F(IniFile, LookupsAndDefaults) {
    Write(
        "[SETTINGS]\r\n#city=old\r\ncity=new\r\nT1=1500\r\nbad=abc\r\nneg=-3\r\nflag=1\r\nflag2=7\r\n[OTHER]"
        "\r\nT1=9\r\n");
    EXPECT_TRUE(Ini::SectionExists("SETTINGS", path));
    EXPECT_FALSE(Ini::SectionExists("settings", path));
    EXPECT_TRUE(Ini::KeyExists("T1", "OTHER", path));
    EXPECT_FALSE(Ini::KeyExists("T1", "NONE", path));
    // The commented-out key is found first, as a lookup does not look at the comment mark.
    EXPECT_EQ(Ini::GetString("city", "SETTINGS", path, "d"), "old");
    ASSERT_EQ(Ini::FindRecord("city", "SETTINGS", path).size(), 1u);
    EXPECT_EQ(Ini::FindRecord("city", "SETTINGS", path)[0].commentChar, '#');
    EXPECT_TRUE(Ini::FindRecord("x", "SETTINGS", path).empty());
    // A missing key, a non-numeric value or a missing file each give the caller's default.
    EXPECT_EQ(Ini::GetString("missing", "SETTINGS", path, "d"), "d");
    EXPECT_EQ(Ini::GetInt("T1", "SETTINGS", path, 1000), 1500);
    EXPECT_EQ(Ini::GetInt("T1", "OTHER", path, 1000), 9);
    EXPECT_EQ(Ini::GetInt("bad", "SETTINGS", path, 1000), 1000);
    EXPECT_EQ(Ini::GetInt("neg", "SETTINGS", path, 1000), -3);
    EXPECT_TRUE(Ini::GetBool("flag", "SETTINGS", path, false));
    // flag2=7 reads as false, so a number other than 1 is not taken as true.
    EXPECT_FALSE(Ini::GetBool("flag2", "SETTINGS", path, false));
    EXPECT_TRUE(Ini::GetBool("nothing", "SETTINGS", path, true));
    EXPECT_EQ(Ini::GetString("city", "SETTINGS", dir.File("none.dat"), "d"), "d");
}

// A new key goes directly below its section header, which is why T1 lands above city. A key that
// already exists is changed where it stands, and a new section is appended at the end.
TEST_F(IniFile, NewKeysGoDirectlyBelowTheirSectionAndNewSectionsAtTheEnd) {
    Write("[SETTINGS]\r\n");
    ASSERT_TRUE(Ini::SetString("city", "深圳", "SETTINGS", path));
    EXPECT_EQ(Read(), " [SETTINGS]\r\n city=深圳\r\n");
    ASSERT_TRUE(Ini::SetInt("T1", 500, "SETTINGS", path));
    EXPECT_EQ(Read(), " [SETTINGS]\r\n T1=500\r\n city=深圳\r\n");
    ASSERT_TRUE(Ini::SetBool("AutoRun", true, "OTHER", path));
    ASSERT_TRUE(Ini::SetInt("T1", -2, "SETTINGS", path));
    EXPECT_EQ(Read(), " [SETTINGS]\r\n T1=-2\r\n city=深圳\r\n [OTHER]\r\n AutoRun=1\r\n");
}

// Setting a commented-out key keeps its '#'. The other comments and the unparsed line come back in
// their places with CRLF endings.
TEST_F(IniFile, CommentsAndOddLinesSurviveASave) {
    Write("# top\n[SETTINGS]\n; about city\n#city=old\nthis is not understood\n# end\n");
    ASSERT_TRUE(Ini::SetString("city", "new", "SETTINGS", path));
    EXPECT_EQ(Read(),
              "# top\r\n [SETTINGS]\r\n; about city\r\n#city=new\r\nthis is not understood\r\n# end\r\n");
}

// A missing file is not created. Keys that are empty, contain '=', start with a comment mark or
// whitespace, or contain a line break or '[' are refused, as are values or sections with line
// breaks. The closing Read still lacks the leading space a rewrite adds, so the file was left
// untouched.
TEST_F(IniFile, SettingNeedsAnExistingFileAndAWritableEntry) {
    EXPECT_FALSE(Ini::SetString("city", "x", "SETTINGS", dir.File("none.dat")));
    struct stat st {};
    EXPECT_NE(::stat(dir.File("none.dat").c_str(), &st), 0);

    Write("[SETTINGS]\r\n city=kept\r\n");
    const char* rejectedKeys[] = {"", "a=b", "#key", ";key", " lead", "line\nbreak", "[x"};
    for (const char* key : rejectedKeys) {
        EXPECT_FALSE(Ini::SetString(key, "]", "SETTINGS", path)) << key;
    }
    EXPECT_FALSE(Ini::SetString("city", "two\r\nlines", "SETTINGS", path));
    EXPECT_FALSE(Ini::SetString("city", "x", "SECTION\n[EVIL]", path));
    EXPECT_EQ(Read(), "[SETTINGS]\r\n city=kept\r\n");  // never rewritten
}

// A rewrite leaves the file at 0600. SaveRecords also creates a new file with no records at 0600.
TEST_F(IniFile, SavedFilesArePrivate) {
    Write("[SETTINGS]\n");
    ::chmod(path.c_str(), 0600);
    ASSERT_TRUE(Ini::SetString("a", "b", "SETTINGS", path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(Ini::SaveRecords(dir.File("new.dat"), {}));
    ASSERT_EQ(::stat(dir.File("new.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
