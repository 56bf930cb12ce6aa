// The runtime folder without a login session. The fixed name in /tmp that everyone may make or
// remove is never used: whatever another user puts there or takes away, every process of this
// user finds its locks and sockets in the same folder, the user's own.
#include "platform/XdgPaths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/InstanceLock.h"
#include "platform/InstanceSignal.h"
#include "tests/platform/ForkedChild.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/platform/SquattedRuntimeName.h"
#include "tests/support/PeerProcess.h"

namespace {

using testsupport::SquatShape;

// Holds what lstat saw: whether anything exists, whether it is a link, its owner, and its
// permission bits including setuid, setgid and sticky (07777). The defaulted == compares before
// and after in one step, and a missing path equals a default Found.
struct Found {
    bool exists = false;
    bool link = false;
    uid_t owner = 0;
    mode_t mode = 0;
    bool operator==(const Found&) const = default;
};

// lstat describes a link itself, never what it leads to.
Found Look(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return {};
    }
    return {true, S_ISLNK(st.st_mode), st.st_uid, static_cast<mode_t>(st.st_mode & 07777)};
}

// The error_code form makes a missing or unreadable path give false instead of throwing.
bool IsEmptyFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_empty(path, error) && !error;
}

// These paths lie inside the private /tmp that PlayInPrivateTmp mounts. kOwn is the runtime folder
// expected under the cache home, and kElsewhere is a free target for the link shape.
constexpr const char* kHome = "/tmp/home";
constexpr const char* kOwn = "/tmp/home/.cache/quillo-runtime";
constexpr const char* kElsewhere = "/tmp/elsewhere";

// Inside the private /tmp: a user without a login session, whose home is in there too.
void BecomeUserWithoutSession() {
    ::mkdir(kHome, 0700);
    ::setenv("XDG_RUNTIME_DIR", "", 1);
    ::setenv("XDG_CACHE_HOME", (std::string(kHome) + "/.cache").c_str(), 1);
}

// When the row needs root and the test is not running as root, SetUp skips it with the reason
// WhySquatCannotBePlayed gives.
class SquattedName : public ::testing::TestWithParam<SquatShape> {
protected:
    void SetUp() override {
        if (const std::string why = testsupport::WhySquatCannotBePlayed(GetParam()); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
};

TEST_P(SquattedName, TheRuntimeFolderIsTheUsersOwnAndTheNameIsLeftAsItWas) {
    const SquatShape shape = GetParam();
    std::string skipped;
    // The lambda runs in a child process with its own /tmp, and its text comes back here; skipped
    // is set instead when no such /tmp can be had. Expectations checked in that process would not
    // count in this one, so the scenario reports what it sees as text.
    const std::string seen = testsupport::PlayInPrivateTmp(
        [&shape] {
            BecomeUserWithoutSession();
            const std::string name = testsupport::SquattedRuntimeName();
            // The shape is made before any runtime folder is asked for. If making it fails, the
            // errno text returned differs from the expected text, so the test fails.
            if (!shape.make(name, kElsewhere)) {
                return std::string("cannot make the shape: ") + std::strerror(errno);
            }
            const Found before = Look(name);
            std::ostringstream text;
            // The folder must be kOwn. The "private" line checks that it is a real folder, owned
            // by the effective user, with mode exactly 0700.
            text << "folder " << platform::RuntimeFolder() << "\n";
            const Found taken = Look(kOwn);
            text << "private " << (!taken.link && taken.owner == ::geteuid() && taken.mode == 0700) << "\n";
            platform::InstanceLock marker;
            text << "marker " << (marker.Acquire("Quillo_Ex") == platform::InstanceLock::Result::acquired)
                 << " in " << platform::InstanceLockPath("Quillo_Ex") << "\n";
            // What was there is left as it was, and nothing of ours went into it.
            std::error_code error;
            // "nothing put there" prints two flags: the squatted name is not a folder or is an
            // empty one, and kElsewhere is missing or empty. The expected output is therefore
            // "11".
            text << "left as it was " << (Look(name) == before) << "\n"
                 << "nothing put there "
                 << (!std::filesystem::is_directory(std::filesystem::symlink_status(name, error)) ||
                     IsEmptyFolder(name))
                 << (!Look(kElsewhere).exists || IsEmptyFolder(kElsewhere)) << "\n";
            return text.str();
        },
        skipped);
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
    // For every shape the runtime folder is kOwn, the marker is in it, and the squatted name is
    // left exactly as it was.
    EXPECT_EQ(seen, std::string("folder ") + kOwn + "\nprivate 1\nmarker 1 in " + kOwn +
                        "/Quillo_Ex.lock\nleft as it was 1\nnothing put there 11\n");
}

// The name appears or goes between the starts of two processes of the user: the second still
// finds the first's single-instance marker, its socket and the updater's lock.
TEST_P(SquattedName, TwoProcessesOfTheUserShareTheirLocksWhenTheNameAppearsOrGoesBetweenTheirStarts) {
    const SquatShape shape = GetParam();
    // The test runs twice. With "appears", the name is made only after the first process has
    // started. With "goes", it exists at the first start and is removed before the second.
    for (const bool appears : {true, false}) {
        SCOPED_TRACE(appears ? "appears" : "goes");
        std::string skipped;
        const std::string seen = testsupport::PlayInPrivateTmp(
            [&shape, appears] {
                BecomeUserWithoutSession();
                const std::string name = testsupport::SquattedRuntimeName();
                if (!appears && !shape.make(name, kElsewhere)) {
                    return std::string("cannot make the shape: ") + std::strerror(errno);
                }
                // The first: a running program (marker and socket), and an updater in its commit.
                testsupport::ForkedChild first([](const testsupport::ForkedChild::Report& report) {
                    platform::InstanceLock marker;
                    platform::InstanceListener listener;
                    // O_NOFOLLOW opens the updater's lock only if it is not a link, and the shared
                    // flock stands for an updater in its commit. The report call keeps this child,
                    // with its marker, socket and flock, alive until `first` is destroyed.
                    const int updater = ::open(platform::RuntimeFile("mendfast.lock").c_str(),
                                               O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
                    const bool ready =
                        marker.Acquire("Quillo_Ex") == platform::InstanceLock::Result::acquired &&
                        listener.Listen("Quillo_Ex") && updater >= 0 && ::flock(updater, LOCK_SH) == 0;
                    report("first in " + platform::RuntimeFolder() + (ready ? "\n" : " (not ready)\n"));
                });
                // This runs between the two starts: whatever is at the name is removed, and in the
                // "appears" run the shape is made only now.
                testsupport::RemoveAll(name);
                if (appears && !shape.make(name, kElsewhere)) {
                    return std::string("cannot make the shape: ") + std::strerror(errno);
                }
                // The second is made after the first, so it is destroyed before it, which the
                // shared pipes need. It opens the updater's lock without O_CREAT, so it only finds
                // a file that already exists.
                testsupport::ForkedChild second([](const testsupport::ForkedChild::Report& report) {
                    std::ostringstream text;
                    platform::InstanceLock marker;
                    const int updater =
                        ::open(platform::RuntimeFile("mendfast.lock").c_str(), O_RDWR | O_CLOEXEC);
                    text << "second in " << platform::RuntimeFolder() << "\nmarker held "
                         << (marker.Acquire("Quillo_Ex") == platform::InstanceLock::Result::heldElsewhere)
                         << "\nsignalled " << platform::SignalRunningInstance("Quillo_Ex")
                         << "\nupdater seen "
                         << (updater >= 0 && ::flock(updater, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
                         << "\n";
                    report(text.str());
                });
                // Returning destroys `second` and then `first`, which lets both children end.
                return first.Text() + second.Text();
            },
            skipped);
        if (!skipped.empty()) {
            GTEST_SKIP() << skipped;
        }
        EXPECT_EQ(seen, std::string("first in ") + kOwn + "\nsecond in " + kOwn +
                            "\nmarker held 1\nsignalled 1\nupdater seen 1\n");
    }
}

// Each shape gives one instance of both tests, named by its id.
INSTANTIATE_TEST_SUITE_P(Shapes, SquattedName, ::testing::ValuesIn(testsupport::SquatShapes()),
                         [](const ::testing::TestParamInfo<SquatShape>& row) { return row.param.id; });

// With no session, the user's own folder under the cache home exists but is 0755. RuntimeFolder
// returns an empty path with errno set to EPERM, RuntimeFile is empty too, and the folder's mode
// is not changed.
TEST(RuntimeFolder, TheUsersOwnFolderIsHeldToTheRuleOfAPrivateFolder) {
    testsupport::TempDir home;
    ScopedEnv noSession{"XDG_RUNTIME_DIR", ""};
    ScopedEnv cache{"XDG_CACHE_HOME", home.File("cache")};
    const std::string own = home.File("cache/quillo-runtime");
    ASSERT_TRUE(platform::MakeFolders(home.File("cache"), 0700));
    // mkdir's mode is reduced by the umask, while chmod sets 0755 exactly.
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
    errno = 0;
    EXPECT_EQ(platform::RuntimeFolder(), "");
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(platform::RuntimeFile("Quillo_Ex.lock"), "");
    EXPECT_EQ(Look(own).mode, 0755u) << "the user's own choice is not changed";
}

}  // namespace
