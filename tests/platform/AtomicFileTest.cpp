// Whole-file replacement: contents, permissions, and the old file surviving a failed write.
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/PeerProcess.h"

namespace {

// Keeps the permission bits along with set-id and sticky bits, and drops the file-type bits. The
// result of stat is not checked, so a failed stat leaves the zeroed struct and gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(AtomicFile, NewFileGetsTheModeAndAnExistingFileKeepsItsOwn) {
    testsupport::TempDir dir;
    const std::string path = dir.File("a.dat");
    // The first write creates the file, so it takes the requested mode. The second write, after
    // the chmod to 0640, must keep 0640 even though it asks for 0600.
    ASSERT_TRUE(platform::WriteFileAtomically(path, "one", 0600));
    EXPECT_EQ(ModeOf(path), 0600u);
    ::chmod(path.c_str(), 0640);
    // The length 9 is given explicitly so the embedded NUL and "three" are kept. Without it the
    // string would end at "two", and the byte-exact comparison below would not check binary
    // content.
    ASSERT_TRUE(platform::WriteFileAtomically(path, std::string("two\0three", 9), 0600));
    EXPECT_EQ(ModeOf(path), 0640u);
    std::string text;
    ASSERT_TRUE(platform::ReadWholeFile(path, text));
    EXPECT_EQ(text, std::string("two\0three", 9));
    // No temporary files are left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFile, ALinkIsReplacedByAPrivateFileAndItsTargetIsLeftAlone) {
    testsupport::TempDir dir;
    const std::string target = dir.File("program");
    ASSERT_TRUE(platform::WriteFileAtomically(target, "#!/bin/sh", 0755));
    const std::string path = dir.File("PRESET.DAT");
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    // The link must itself be replaced. lstat does not follow links, so S_ISREG shows a regular
    // file now sits at the path, not a link with a rewritten target.
    ASSERT_TRUE(platform::WriteFileAtomically(path, "secret", 0600));
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::string text;
    ASSERT_TRUE(platform::ReadWholeFile(target, text));
    EXPECT_EQ(text, "#!/bin/sh");
    EXPECT_EQ(ModeOf(target), 0755u);
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFileWhole) {
    // The test removes write permission from the folder, and that permission check does not stop
    // root.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root ignores folder permissions";
    }
    testsupport::TempDir dir;
    const std::string path = dir.File("a.dat");
    ASSERT_TRUE(platform::WriteFileAtomically(path, "old contents"));
    ::chmod(dir.path().c_str(), 0500);
    // With the folder at 0500, no new entry can be created in it, so the write must fail.
    EXPECT_FALSE(platform::WriteFileAtomically(path, "new"));
    ::chmod(dir.path().c_str(), 0700);
    std::string text;
    ASSERT_TRUE(platform::ReadWholeFile(path, text));
    EXPECT_EQ(text, "old contents");
}

TEST(AtomicFile, ReadingAMissingFileOrAFolderFails) {
    testsupport::TempDir dir;
    std::string text = "kept";
    // On failure, the output string must keep its earlier value, for both a missing path and a
    // folder.
    EXPECT_FALSE(platform::ReadWholeFile(dir.File("missing"), text));
    EXPECT_FALSE(platform::ReadWholeFile(dir.path(), text));
    EXPECT_EQ(text, "kept");
}

}  // namespace
