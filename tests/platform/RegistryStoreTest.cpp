// The per-user value store and the logon key's autostart entries.
#include "platform/RegistryStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "tests/support/PeerProcess.h"

namespace {

// The store is given a folder for values and a folder for autostart entries, both inside a fresh
// temporary folder.
class RegistryStoreTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    platform::RegistryStore store{dir.File("quillo"), dir.File("autostart")};
};

TEST_F(RegistryStoreTest, ValuesRoundTripWhateverTheyHold) {
    const std::string key = "Software\\Quillo\\Test";
    // The values hold an empty string, a tab, a line break, a CR, a bare percent sign, a literal
    // "%41" and non-ASCII UTF-8. Each one overwrites the same name, and whatever form the value
    // file stores them in must give each back unchanged.
    const std::vector<std::string> values = {"",     "plain", "tab\there", "line\nbreak\r",
                                             "100%", "%41",   "中文"};
    for (const std::string& value : values) {
        ASSERT_TRUE(store.CreateKeyAndSetValue(key, "Name", value));
        EXPECT_EQ(store.GetValue(key, "Name"), value);
    }
    // Key paths and value names compare without regard to case, as registry keys do.
    EXPECT_EQ(store.GetValue("software\\QUILLO\\test", "NAME"), values.back());
    struct stat st {};
    // The value file is "registry.dat" inside the value folder, with permissions exactly 0600.
    ASSERT_EQ(::stat(dir.File("quillo/registry.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryStoreTest, DeletingNeedsAnExistingKeyButNotAnExistingValue) {
    // errno is cleared first, so the ENOENT checked below can only come from deleting a value
    // under a key that does not exist.
    errno = 0;
    EXPECT_FALSE(store.OpenKeyAndDeleteValue("Software\\Nothing", "x"));
    EXPECT_EQ(errno, ENOENT);
    ASSERT_TRUE(store.CreateKey("Software\\Something"));
    EXPECT_TRUE(store.KeyExists("Software\\Something"));
    // Deleting an absent value under an existing key succeeds. Value names match without regard to
    // case, so deleting "X" below removes "x" and leaves "y".
    EXPECT_TRUE(store.OpenKeyAndDeleteValue("Software\\Something", "x"));
    ASSERT_TRUE(store.CreateKeyAndSetValue("Software\\Something", "x", "1"));
    ASSERT_TRUE(store.CreateKeyAndSetValue("Software\\Something", "y", "2"));
    EXPECT_TRUE(store.OpenKeyAndDeleteValue("Software\\Something", "X"));
    EXPECT_FALSE(store.GetValue("Software\\Something", "x"));
    EXPECT_EQ(store.GetValue("Software\\Something", "y"), "2");
}

TEST_F(RegistryStoreTest, TheLogonKeyBecomesAnAutostartEntry) {
    const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    // The value is a quoted command path containing a space. Setting it under the logon key writes
    // "<name>.desktop" into the autostart folder, with an Exec line built from that path, instead
    // of writing to the value file.
    ASSERT_TRUE(store.CreateKeyAndSetValue(run, "Quillo", "\"/opt/my apps/quillo\""));
    const std::string file = dir.File("autostart/quillo.desktop");
    EXPECT_EQ(store.AutostartFile("Quillo"), file);
    EXPECT_EQ(testsupport::ReadTextFile(file),
              "[Desktop Entry]\nType=Application\nName=Quillo\nExec=\"/opt/my apps/quillo\"\n"
              "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
    // Reading the value back gives the original command line, not the Exec form. Deleting it
    // removes the entry, and deleting it again still succeeds.
    EXPECT_EQ(store.GetValue(run, "Quillo"), "\"/opt/my apps/quillo\"");
    EXPECT_FALSE(store.GetValue("Software\\Quillo", "Quillo"));  // nothing went to the value file
    ASSERT_TRUE(store.OpenKeyAndDeleteValue(run, "Quillo"));
    EXPECT_FALSE(store.GetValue(run, "Quillo"));
    EXPECT_TRUE(store.OpenKeyAndDeleteValue(run, "Quillo"));  // already gone: not an error
}

TEST(DesktopExecLine, QuotesEveryArgumentAsDesktopEntriesRequire) {
    struct Case {
        const char* commandLine;
        const char* exec;
    };
    // Every argument comes out in double quotes, and an already quoted argument stays one
    // argument. Inside the quotes '%' becomes "%%", '$' and '`' each get two backslashes in front,
    // and one backslash becomes four.
    const Case cases[] = {
        {"/usr/bin/quillo", "\"/usr/bin/quillo\""},
        {"\"/opt/a b/quillo\" /min", "\"/opt/a b/quillo\" \"/min\""},
        {"/x/100%", "\"/x/100%%\""},
        {"/x/$HOME`id`", "\"/x/\\\\$HOME\\\\`id\\\\`\""},
        {"/x/a\\b", "\"/x/a\\\\\\\\b\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::DesktopExecLine(c.commandLine), c.exec) << c.commandLine;
    }
}

}  // namespace
