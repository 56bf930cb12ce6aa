// An install cut short at any moment of its commit, or of the recovery after it: the next start
// leaves the program folder all old or all new, with nothing of the updater's left in it; a record
// that cannot be trusted changes nothing.
#include "updater/InstallRecovery.h"
#include "updater/Installer.h"
#include "updater/Sha256.h"
#include "updater/UpdaterPresence.h"

#include "UpdaterTestSupport.h"
#include "tests/support/PeerProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <map>

namespace updater {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::ReadTextFile;
using testsupport::WriteTextFile;
using Files = std::vector<std::pair<std::string, std::string>>;
using Kind = RecoveryResult::Kind;

// The release in name order, as the catalog lists it: the main program before its page host.
const std::map<std::string, std::string> kOld = {
    {"data.txt", "old data"}, {"quillo", "old quillo"}, {"quillo_pagehost", "old host"}};
const std::map<std::string, std::string> kNew = {{"data.txt", "new data"},
                                                 {"extra.dat", "brand new"},
                                                 {"quillo", "new quillo"},
                                                 {"quillo_pagehost", "new host"}};

class InstallRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }

    void Reset() {
        fs::remove_all(dir_.File("program"));
        fs::remove_all(dir_.File("download"));
        fs::create_directories(Program(""));
        fs::create_directories(dir_.File("download"));
        for (const auto& [name, bytes] : kOld) {
            ASSERT_TRUE(WriteTextFile(Program(name), bytes));
        }
        ::chmod(Program("quillo").c_str(), 0755);
        for (const auto& [name, bytes] : kNew) {
            ASSERT_TRUE(WriteTextFile(dir_.File("download/" + name), bytes));
        }
    }

    std::string Program(const std::string& name) const { return dir_.File("program/" + name); }
    Files Folder() const { return updatertest::Snapshot(dir_.File("program")); }
    static Files AllOld() { return Files(kOld.begin(), kOld.end()); }
    static Files AllNew() {
        std::map<std::string, std::string> files = kOld;
        for (const auto& [name, bytes] : kNew) {
            files[name] = bytes;
        }
        return Files(files.begin(), files.end());
    }

    // Installs the new release, cut short where `stopAt` says, as a kill there would cut it.
    InstallResult InstallStoppingAt(CommitMoment moment, std::size_t renamed) {
        std::vector<InstallItem> items;
        for (const auto& [name, bytes] : kNew) {
            items.push_back({dir_.File("download/" + name), Program(name), name == "quillo" ? 0755u : 0644u});
        }
        return InstallAtomically(items, cancel_, [=](CommitMoment at, std::size_t done) {
            return !(at == moment && done == renamed);
        });
    }

    // What the next start of either program does.
    RecoveryResult NextStart() {
        return RecoverProgramFolder(dir_.File("program"), dir_.File("mendfast.lock"));
    }

    testsupport::TempDir dir_;
    std::atomic<bool> cancel_{false};
};

struct CutShort {
    const char* label;
    CommitMoment moment;
    std::size_t renamed;
    Kind recovery;
    bool endsNew;
};

const CutShort kCommitMoments[] = {
    {"record written, not yet in place", CommitMoment::recordDrafted, 0, Kind::nothing, false},
    {"after the 1st rename", CommitMoment::renamed, 1, Kind::finished, true},
    {"after the 2nd rename", CommitMoment::renamed, 2, Kind::finished, true},
    {"after the 3rd rename: new main program, old page host", CommitMoment::renamed, 3, Kind::finished, true},
    {"after the last rename, record not yet removed", CommitMoment::renamed, 4, Kind::finished, true},
    {"record removed, old files not yet", CommitMoment::recordRemoved, 4, Kind::nothing, true},
};

TEST_F(InstallRecoveryTest, ACommitCutShortAnywhereEndsAllOldOrAllNewAtTheNextStart) {
    for (const CutShort& c : kCommitMoments) {
        SCOPED_TRACE(c.label);
        Reset();
        ASSERT_EQ(InstallStoppingAt(c.moment, c.renamed).kind, InstallResult::Kind::stopped);
        const RecoveryResult recovered = NextStart();
        EXPECT_EQ(recovered.kind, c.recovery) << recovered.detail;
        EXPECT_EQ(Folder(), c.endsNew ? AllNew() : AllOld())
            << "all of one release, no .mendfast-* file left";
        EXPECT_EQ(updatertest::ModeOf(Program("quillo")), 0755u);
        EXPECT_EQ(NextStart().kind, Kind::nothing) << "settled once and for all";
    }
}

// A second kill, during the recovery itself, after any of its steps: the start after it goes on
// the same way.
TEST_F(InstallRecoveryTest, ARecoveryCutShortAnywhereIsTakenUpByTheNextStart) {
    struct Case {
        const char* label;
        std::function<void()> damage;  // done to the folder after the kill, before the recovery
        Kind recovery;
        Files end;
    } cases[] = {
        {"forward", [] {}, Kind::finished, AllNew()},
        {"back: a staged new file is gone",
         [&] {
             for (const auto& entry : fs::directory_iterator(dir_.File("program"))) {
                 if (entry.path().filename().string().rfind(kStagedPrefix, 0) == 0) {
                     fs::remove(entry.path());
                     break;
                 }
             }
         },
         Kind::rolledBack, AllOld()},
    };
    for (const Case& c : cases) {
        for (int steps = 1;; ++steps) {
            SCOPED_TRACE(std::string(c.label) + ", recovery stopped after step " + std::to_string(steps));
            Reset();
            ASSERT_EQ(InstallStoppingAt(CommitMoment::renamed, 2).kind, InstallResult::Kind::stopped);
            c.damage();
            int taken = 0;
            const RecoveryResult first =
                RecoverInterruptedInstall(dir_.File("program"), [&] { return ++taken < steps; });
            if (first.kind != Kind::stopped) {
                EXPECT_EQ(first.kind, c.recovery) << first.detail;
                EXPECT_EQ(Folder(), c.end);
                break;
            }
            // Stopped after its last step, the record gone: only leftovers remain to be removed.
            const Kind second = NextStart().kind;
            EXPECT_TRUE(second == c.recovery || second == Kind::nothing) << static_cast<int>(second);
            EXPECT_EQ(Folder(), c.end);
        }
    }
}

TEST_F(InstallRecoveryTest, WhatIsLeftDecidesBetweenForwardAndBack) {
    const auto named = [&](const char* prefix) {
        std::vector<std::string> paths;
        for (const auto& entry : fs::directory_iterator(dir_.File("program"))) {
            if (entry.path().filename().string().rfind(prefix, 0) == 0) {
                paths.push_back(entry.path().string());
            }
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    struct Case {
        const char* label;
        std::function<void()> damage;
        Kind recovery;
        bool endsNew;
        bool linkStays = false;
    } cases[] = {
        {"every staged file whole", [] {}, Kind::finished, true},
        {"a staged file cut short (a disk that lost it)",
         [&] { fs::resize_file(named(kStagedPrefix).front(), 2); }, Kind::rolledBack, false},
        {"a staged file with other bytes of the same size",
         [&] { ASSERT_TRUE(WriteTextFile(named(kStagedPrefix).front(), "new Xuillo")); }, Kind::rolledBack,
         false},
        {"a staged file replaced by a link to the right bytes: not followed",
         [&] {
             const std::string staged = named(kStagedPrefix).front();
             const std::string elsewhere = dir_.File("elsewhere");
             fs::rename(staged, elsewhere);
             fs::create_symlink(elsewhere, staged);
         },
         Kind::rolledBack, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        fs::remove(dir_.File("elsewhere"));
        ASSERT_EQ(InstallStoppingAt(CommitMoment::renamed, 1).kind, InstallResult::Kind::stopped);
        c.damage();
        const std::string linkedBytes = ReadTextFile(dir_.File("elsewhere"));
        const RecoveryResult recovered = NextStart();
        EXPECT_EQ(recovered.kind, c.recovery) << recovered.detail;
        if (c.linkStays) {
            // Not this user's regular file: neither followed nor removed.
            const std::vector<std::string> links = named(kStagedPrefix);
            ASSERT_EQ(links.size(), 1u);
            EXPECT_TRUE(fs::is_symlink(links.front()));
            EXPECT_EQ(ReadTextFile(dir_.File("elsewhere")), linkedBytes);
            fs::remove(links.front());
        }
        EXPECT_EQ(Folder(), c.endsNew ? AllNew() : AllOld());
    }
    // Neither whole: a staged file is gone, and so is the old file that the one renamed replaced.
    Reset();
    ASSERT_EQ(InstallStoppingAt(CommitMoment::renamed, 1).kind, InstallResult::Kind::stopped);
    fs::remove(named(kStagedPrefix).front());
    for (const std::string& kept : named(kBackupPrefix)) {
        if (ReadTextFile(kept) == kOld.at("data.txt")) {
            fs::remove(kept);
        }
    }
    const Files before = Folder();
    const RecoveryResult recovered = NextStart();
    EXPECT_EQ(recovered.kind, Kind::refused);
    EXPECT_THAT(DescribeRecovery(recovered), HasSubstr("neither release is whole"));
    EXPECT_EQ(Folder(), before) << "nothing touched";
}

// Only a whole record of this user's, in its own name, is followed; anything else is left as it
// is, with the reason for the log.
TEST_F(InstallRecoveryTest, ARecordThatCannotBeTrustedChangesNothing) {
    const std::string record = Program(kInstallRecordName);
    const auto rewritten = [&](const std::string& from, const std::string& to) {
        std::string text = ReadTextFile(record);
        const std::string body = text.substr(0, text.rfind("end "));
        std::string changed = body;
        changed.replace(changed.find(from), from.size(), to);
        return changed + "end " + Sha256Hex(changed) + "\n";
    };
    struct Case {
        const char* label;
        std::function<void()> forge;
        const char* reason;
        bool asRoot = false;
    } cases[] = {
        {"a byte changed",
         [&] {
             std::string text = ReadTextFile(record);
             text[text.find("quillo")] = 'Q';
             ASSERT_TRUE(WriteTextFile(record, text));
         },
         "digest differs"},
        {"cut short",
         [&] {
             const std::string text = ReadTextFile(record);
             ASSERT_TRUE(WriteTextFile(record, text.substr(0, text.size() / 2)));
         },
         "no closing line"},
        {"a target outside the folder, digest made to fit",
         [&] { ASSERT_TRUE(WriteTextFile(record, rewritten(" quillo\n", " ../quillo\n"))); },
         "bad target name"},
        {"a target twice", [&] { ASSERT_TRUE(WriteTextFile(record, rewritten(" data.txt\n", " quillo\n"))); },
         "recorded twice"},
        {"a symbolic link to a whole record",
         [&] {
             fs::rename(record, dir_.File("record"));
             fs::create_symlink(dir_.File("record"), record);
         },
         "symbolic link"},
        {"a second name of another file",
         [&] {
             fs::rename(record, dir_.File("record"));
             fs::create_hard_link(dir_.File("record"), record);
         },
         "other names"},
        {"another user's", [&] { ASSERT_EQ(::chown(record.c_str(), 65534, 65534), 0); }, "another user",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.asRoot && ::geteuid() != 0) {
            continue;  // only root can give a file away
        }
        Reset();
        fs::remove(dir_.File("record"));
        ASSERT_EQ(InstallStoppingAt(CommitMoment::renamed, 2).kind, InstallResult::Kind::stopped);
        c.forge();
        const Files before = Folder();
        const RecoveryResult recovered = NextStart();
        EXPECT_EQ(recovered.kind, Kind::refused);
        EXPECT_THAT(recovered.detail, HasSubstr(c.reason));
        EXPECT_THAT(DescribeRecovery(recovered), HasSubstr("left as it is"));
        EXPECT_EQ(Folder(), before) << "nothing renamed or removed, no leftover either";
        // An update started now fails before it changes anything.
        const InstallResult again = InstallStoppingAt(CommitMoment::recordRemoved, 0);
        EXPECT_EQ(again.kind, InstallResult::Kind::failed);
        EXPECT_THAT(again.error, HasSubstr("not settled"));
        EXPECT_EQ(Folder(), before);
    }
}

// A commit in the folder while an updater runs is that updater's: a start leaves it alone.
TEST_F(InstallRecoveryTest, AStartLeavesTheFolderToARunningUpdater) {
    ASSERT_EQ(InstallStoppingAt(CommitMoment::renamed, 2).kind, InstallResult::Kind::stopped);
    const Files during = Folder();
    {
        UpdaterPresence running(dir_.File("mendfast.lock"), [] {});
        ASSERT_TRUE(running.Announced());
        EXPECT_EQ(NextStart().kind, Kind::updaterRunning);
        EXPECT_EQ(Folder(), during);
    }
    EXPECT_EQ(NextStart().kind, Kind::finished);
    EXPECT_EQ(Folder(), AllNew());
}

}  // namespace
}  // namespace updater
