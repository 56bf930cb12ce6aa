// Release catalog parsing: the stop rule, the root, and the names that must be refused.
#include "updater/ReleaseCatalog.h"

#include "tests/support/HostileInput.h"

#include <gtest/gtest.h>

namespace updater {
namespace {

// Sixty-four hex digits is the length of a SHA-256 digest written in hex, so File() entries pass
// the digest check unless a test passes another value.
const std::string kDigest(64, 'a');

// Builds one self-closing files element. Each attribute can be overridden so a test can break just
// one of them.
std::string File(const std::string& name, const std::string& size = "3",
                 const std::string& digest = kDigest) {
    return "<files Name=\"" + name + "\" Size=\"" + size + "\" SHA256=\"" + digest + "\"/>";
}

// Wraps the files in a releases root with a version, a description and a package link. The default
// link "r1" is the one the ok cases check for.
std::string Catalog(const std::string& files, const std::string& link = "r1") {
    return "<?xml version=\"1.0\"?><releases Version=\"2.0.112.1811\" PackageLink=\"" + link +
           "\" Description=\"新版本\">" + files + "</releases>";
}

// One table row: a label that also names the test, the catalog text, the expected status, and, for
// ok rows only, the expected file names in order.
struct Case {
    const char* label;
    std::string xml;
    CatalogStatus status;
    std::vector<std::string> names;
};

class CatalogCases : public ::testing::TestWithParam<Case> {};

// An ok result must list exactly the expected names. Any other status must come with a non-empty
// problem text, so a refusal can always be explained.
TEST_P(CatalogCases, ParsesOrRefuses) {
    const Case& c = GetParam();
    CatalogResult result = ParseReleaseCatalog(c.xml);
    EXPECT_EQ(result.status, c.status) << result.problem;
    if (c.status == CatalogStatus::ok) {
        std::vector<std::string> names;
        for (const CatalogEntry& entry : result.catalog.files)
            names.push_back(entry.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(result.catalog.packageLink, "r1");
    } else {
        EXPECT_FALSE(result.problem.empty());
    }
}

// The "zero byte" row gives its length, 33, explicitly, so the string keeps the embedded '\0' and
// the "<x/>" after it. Nesting 31 levels deep is accepted while 40 is refused. The 1 << 20 filler
// (1,048,576 characters) alone pushes the text past 1 MiB.
INSTANTIATE_TEST_SUITE_P(
    Table, CatalogCases,
    ::testing::Values(
        Case{"two files in order",
             Catalog(File("quillo") + File("res.rcc")),
             CatalogStatus::ok,
             {"quillo", "res.rcc"}},
        Case{"stop at missing name",
             Catalog(File("a") + "<files Size=\"1\"/>" + File("b")),
             CatalogStatus::ok,
             {"a"}},
        Case{"stop at empty name; later bad names ignored",
             Catalog(File("a") + File("") + File("../x")),
             CatalogStatus::ok,
             {"a"}},
        Case{"other elements between files are skipped",
             Catalog(File("a") + "<note/>" + File("b")),
             CatalogStatus::ok,
             {"a", "b"}},
        Case{"no files", Catalog(""), CatalogStatus::ok, {}},
        Case{"UTF-8 name with blank", Catalog(File("升级 数据.dat")), CatalogStatus::ok, {"升级 数据.dat"}},
        Case{"root after a comment",
             "<!-- c --><releases PackageLink=\"r1\">" + File("a") + "</releases>",
             CatalogStatus::ok,
             {"a"}},
        Case{"missing root",
             "<?xml version=\"1.0\"?><release PackageLink=\"r1\">" + File("a") + "</release>",
             CatalogStatus::unreadable,
             {}},
        Case{"not XML", "releases", CatalogStatus::unreadable, {}},
        Case{"broken XML", "<releases PackageLink=\"r1\"><files Name=\"a\"", CatalogStatus::unreadable, {}},
        Case{"empty", "", CatalogStatus::unreadable, {}},
        Case{"zero byte",
             std::string("<releases PackageLink=\"r1\"/>\0<x/>", 33),
             CatalogStatus::unreadable,
             {}},
        Case{"broken UTF-8 in the markup", "<r\xb8 PackageLink=\"r1\"><?\xd5", CatalogStatus::unreadable, {}},
        Case{"60,000 levels deep", hostile::DeepCatalog(60000), CatalogStatus::unreadable, {}},
        Case{"deep inside a files element",
             Catalog("<files Name=\"a\">" + hostile::NestedXml(40) + "</files>"),
             CatalogStatus::unreadable,
             {}},
        Case{"deep behind a quoted />",
             Catalog("<x y=\"/>\">" + hostile::NestedXml(40)),
             CatalogStatus::unreadable,
             {}},
        Case{"nested as deep as allowed", Catalog(hostile::NestedXml(31)), CatalogStatus::ok, {}},
        Case{"longer than 1 MiB",
             Catalog(File("a") + "<!--" + std::string(1 << 20, 'x') + "-->"),
             CatalogStatus::unreadable,
             {}},
        Case{"binary", hostile::Binary(), CatalogStatus::unreadable, {}},
        Case{"truncated", Catalog(File("a")).substr(0, 90), CatalogStatus::unreadable, {}},
        Case{"DOCTYPE",
             "<!DOCTYPE releases [<!ENTITY x \"y\">]>" + Catalog(File("a")),
             CatalogStatus::unreadable,
             {}},
        Case{"parent folder", Catalog(File("..")), CatalogStatus::unsafe, {}},
        Case{"current folder", Catalog(File(".")), CatalogStatus::unsafe, {}},
        Case{"escaping path", Catalog(File("../../.bashrc")), CatalogStatus::unsafe, {}},
        Case{"absolute path", Catalog(File("/etc/passwd")), CatalogStatus::unsafe, {}},
        Case{"slash as entity", Catalog(File("a&#47;b")), CatalogStatus::unsafe, {}},
        Case{"backslash", Catalog(File("a\\b")), CatalogStatus::unsafe, {}},
        Case{"control character", Catalog(File("a&#x0A;b")), CatalogStatus::unsafe, {}},
        Case{"listed twice", Catalog(File("a") + File("a")), CatalogStatus::unsafe, {}},
        Case{"link with slash", Catalog(File("a"), "r1/../x"), CatalogStatus::unsafe, {}},
        Case{"link is parent", Catalog(File("a"), ".."), CatalogStatus::unsafe, {}},
        Case{"link missing", "<releases>" + File("a") + "</releases>", CatalogStatus::unsafe, {}},
        Case{"size missing",
             Catalog("<files Name=\"a\" SHA256=\"" + kDigest + "\"/>"),
             CatalogStatus::unsafe,
             {}},
        Case{"size negative", Catalog(File("a", "-1")), CatalogStatus::unsafe, {}},
        Case{"size with text", Catalog(File("a", "12k")), CatalogStatus::unsafe, {}},
        Case{"size too large", Catalog(File("a", "99999999999999999999")), CatalogStatus::unsafe, {}},
        Case{"digest short", Catalog(File("a", "3", "abcd")), CatalogStatus::unsafe, {}},
        Case{"digest not hex", Catalog(File("a", "3", std::string(64, 'g'))), CatalogStatus::unsafe, {}}),
    [](const ::testing::TestParamInfo<Case>& param) {
        // GoogleTest test names must be identifiers, so each non-alphanumeric character in the
        // label becomes '_'; "two files in order" gives "two_files_in_order".
        std::string name;
        for (const char* p = param.param.label; *p != '\0'; ++p) {
            // The cast to unsigned char is needed because passing a negative char to isalnum is
            // undefined behaviour.
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

// The list ends at a nameless entry; what the publisher listed after it is counted, so that the
// updater can refuse rather than leave it out without a word.
TEST(ReleaseCatalog, TellsWhereTheListEndedAndWhatFollowed) {
    // For each files list, the expected values: whether the list ended at a nameless entry, how
    // many named entries came after that end, and how many files were kept. For example, "missing
    // name after one" keeps a, ends at the nameless entry, and counts b as 1 after it.
    const struct {
        const char* label;
        std::string files;
        bool endedAtNameless;
        std::size_t namedAfterEnd;
        std::size_t listed;
    } cases[] = {
        {"no files element", "", false, 0, 0},
        {"all named", File("a") + File("b"), false, 0, 2},
        {"empty name first, nothing after", File(""), true, 0, 0},
        {"empty name first, two after", File("") + File("a") + File("b"), true, 2, 0},
        {"missing name after one", File("a") + "<files Size=\"1\"/>" + File("b"), true, 1, 1},
        {"only nameless after the end", File("a") + File("") + "<files/>", true, 0, 1},
    };
    // SCOPED_TRACE adds the label to any failure, since all rows run in this one test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CatalogResult result = ParseReleaseCatalog(Catalog(c.files));
        ASSERT_EQ(result.status, CatalogStatus::ok) << result.problem;
        EXPECT_EQ(result.catalog.endedAtNamelessEntry, c.endedAtNameless);
        EXPECT_EQ(result.catalog.namedAfterEnd, c.namedAfterEnd);
        EXPECT_EQ(result.catalog.files.size(), c.listed);
    }
}

TEST(ReleaseCatalog, ReadsAttributesAndDigest) {
    // A leading 00 byte and an ff byte, then sixty '1's, for 64 digits. The parsed digest is
    // turned back into hex by Sha256Hex, so a lost zero byte or a mangled high byte would show as
    // a mismatch.
    const std::string digest = "00ff" + std::string(60, '1');
    CatalogResult result = ParseReleaseCatalog(Catalog(File("quillo", "123456", digest)));
    ASSERT_EQ(result.status, CatalogStatus::ok);
    EXPECT_EQ(result.catalog.version, "2.0.112.1811");
    EXPECT_EQ(result.catalog.description, "新版本");
    ASSERT_EQ(result.catalog.files.size(), 1u);
    // The size attribute "123456" must come back as a number, not as text.
    EXPECT_EQ(result.catalog.files[0].size, 123456u);
    EXPECT_EQ(Sha256Hex(result.catalog.files[0].sha256), digest);
}

}  // namespace
}  // namespace updater
