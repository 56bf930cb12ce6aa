// The runtime folder without a login session: a folder of a fixed name in a temporary folder that
// everyone may write to is used only when it is the user's own private folder.
#include "platform/XdgPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "tests/support/PeerProcess.h"

namespace {

constexpr uid_t kOtherUser = 65534;  // nobody

struct Found {
    bool exists = false;
    bool link = false;
    uid_t owner = 0;
    mode_t mode = 0;
};

Found Look(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return {};
    }
    return {true, S_ISLNK(st.st_mode), st.st_uid, static_cast<mode_t>(st.st_mode & 07777)};
}

bool MakeFolder(const std::string& path, mode_t mode) {
    return ::mkdir(path.c_str(), 0700) == 0 && ::chmod(path.c_str(), mode) == 0;
}

struct SharedCase {
    const char* name;
    // What someone made at the shared name before the program starts (nothing: missing).
    std::function<bool(const std::string& shared, const std::string& elsewhere)> prepare;
    bool needsRoot;
    bool sharedTaken;
};

const SharedCase kSharedCases[] = {
    {"missing", [](const std::string&, const std::string&) { return true; }, false, true},
    {"the user's own, 0700",
     [](const std::string& shared, const std::string&) { return MakeFolder(shared, 0700); }, false, true},
    {"another user's, 0700",
     [](const std::string& shared, const std::string&) {
         return MakeFolder(shared, 0700) && ::chown(shared.c_str(), kOtherUser, kOtherUser) == 0;
     },
     true, false},
    {"another user's, 0755",
     [](const std::string& shared, const std::string&) {
         return MakeFolder(shared, 0755) && ::chown(shared.c_str(), kOtherUser, kOtherUser) == 0;
     },
     true, false},
    {"the user's own, 0755",
     [](const std::string& shared, const std::string&) { return MakeFolder(shared, 0755); }, false, false},
    {"a link to a private folder of the user's",
     [](const std::string& shared, const std::string& elsewhere) {
         return MakeFolder(elsewhere, 0700) && ::symlink(elsewhere.c_str(), shared.c_str()) == 0;
     },
     false, false},
    {"a file",
     [](const std::string& shared, const std::string&) { return testsupport::WriteTextFile(shared, ""); },
     false, false},
};

TEST(RuntimeFolder, TheSharedNameIsTakenOnlyWhenItIsTheUsersPrivateFolder) {
    for (const SharedCase& c : kSharedCases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            continue;  // only root can make a folder of another user's
        }
        testsupport::TempDir tmp;
        testsupport::TempDir home;
        const std::string shared = tmp.File("quillo-runtime-1000");
        const std::string own = home.File(".cache/quillo-runtime");
        ASSERT_TRUE(c.prepare(shared, tmp.File("elsewhere")));
        const Found before = Look(shared);

        const std::string chosen = platform::ChooseRuntimeFolder(shared, own);
        ASSERT_EQ(chosen, c.sharedTaken ? shared : own);
        const Found taken = Look(chosen);
        EXPECT_FALSE(taken.link);
        EXPECT_EQ(taken.owner, ::geteuid());
        EXPECT_EQ(taken.mode, 0700u);
        if (!c.sharedTaken) {
            // What was there is left as it was, and nothing of ours went into it.
            const Found after = Look(shared);
            EXPECT_EQ(after.owner, before.owner);
            EXPECT_EQ(after.mode, before.mode);
            EXPECT_EQ(after.link, before.link);
            EXPECT_EQ(Look(tmp.File("elsewhere/x")).exists, false);
        }
        // The same state gives the same folder: the updater finds the program's marker.
        EXPECT_EQ(platform::ChooseRuntimeFolder(shared, own), chosen);
    }
}

TEST(RuntimeFolder, TheUsersOwnFolderIsHeldToTheSameRule) {
    testsupport::TempDir tmp;
    const std::string shared = tmp.File("quillo-runtime-1000");
    ASSERT_TRUE(MakeFolder(shared, 0777));
    const std::string own = tmp.File("cache/quillo-runtime");
    ASSERT_TRUE(platform::MakeFolders(tmp.File("cache"), 0700));
    ASSERT_TRUE(MakeFolder(own, 0755));
    errno = 0;
    EXPECT_EQ(platform::ChooseRuntimeFolder(shared, own), "");
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(platform::ChooseRuntimeFolder(shared, ""), "") << "no home folder";
}

}  // namespace
