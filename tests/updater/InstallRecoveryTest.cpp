// An install cut short at any moment of its commit, or of the recovery after it: the next start
// leaves the program folder all old or all new, with nothing of the updater's left in it; a record
// that cannot be trusted changes nothing.
#include "updater/InstallRecovery.h"
#include "updater/Installer.h"
#include "updater/ProgramFolder.h"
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

// The release in name order, as the catalog lists it: the updater (installed as its new image,
// which the main program's start hands back) and the main program before its page host.
const std::map<std::string, std::string> kOld = {{"data.txt", "old data"},
                                                 {"mendfast", "old updater"},
                                                 {"quillo", "old quillo"},
                                                 {"quillo_pagehost", "old host"}};
const std::map<std::string, std::string> kNew = {{"data.txt", "new data"},
                                                 {"extra.dat", "brand new"},
                                                 {"mendfast", "new updater"},
                                                 {"quillo", "new quillo"},
                                                 {"quillo_pagehost", "new host"}};
constexpr std::size_t kNewCount = 5;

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
        ::chmod(Program("mendfast").c_str(), 0755);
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

    // Every entry of the program folder, links not followed: name -> bytes, or "-> " and where a
    // link points.
    Files Entries() const {
        Files entries;
        for (const auto& entry : fs::directory_iterator(dir_.File("program"))) {
            const std::string name = entry.path().filename().string();
            entries.emplace_back(name, entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                                                          : ReadTextFile(entry.path().string()));
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    // Installs the new release; the probe sees each moment of the commit.
    InstallResult InstallWith(const CommitProbe& probe) {
        std::vector<InstallItem> items;
        for (const auto& [name, bytes] : kNew) {
            const bool executable = name == "quillo" || name == "mendfast";
            items.push_back({dir_.File("download/" + name),
                             Program(IsUpdaterImage(name) ? kUpdaterImageName : name),
                             executable ? 0755u : 0644u});
        }
        return InstallAtomically(items, cancel_, probe);
    }
    // Cut short where `moment` and `renamed` say, as a kill there would cut it.
    InstallResult InstallStoppingAt(CommitMoment moment, std::size_t renamed) {
        return InstallWith(
            [=](CommitMoment at, std::size_t done) { return !(at == moment && done == renamed); });
    }
    // Cancelled by the user right after the `renamed`-th rename.
    InstallResult InstallCancellingAt(std::size_t renamed) {
        return InstallWith([this, renamed](CommitMoment at, std::size_t done) {
            if (at == CommitMoment::renamed && done == renamed) {
                cancel_ = true;
            }
            return true;
        });
    }

    // The folder's files with the record under the name it is set aside as.
    static Files SetAside(Files files) {
        for (auto& [name, bytes] : files) {
            if (name == kInstallRecordName) {
                name = kUnsettledRecordName;
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    // The whole install, not cut short.
    InstallResult Install() { return InstallStoppingAt(CommitMoment::renamed, kNewCount + 1); }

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
    {"after the 3rd rename: the updater's new image beside the old updater", CommitMoment::renamed, 3,
     Kind::finished, true},
    {"after the 4th rename: new main program, old page host", CommitMoment::renamed, 4, Kind::finished, true},
    {"after the last rename, record not yet removed", CommitMoment::renamed, 5, Kind::finished, true},
    {"record removed, old files not yet", CommitMoment::recordRemoved, 5, Kind::nothing, true},
};

// The updater's new image is handed back too: no start with "/p" follows a killed updater. A
// copy that a kill inside an earlier hand-back left goes with the other leftovers.
TEST_F(InstallRecoveryTest, ACommitCutShortAnywhereEndsAllOldOrAllNewAtTheNextStart) {
    for (const CutShort& c : kCommitMoments) {
        SCOPED_TRACE(c.label);
        Reset();
        ASSERT_TRUE(WriteTextFile(Program(std::string(kHandBackPrefix) + "Ab12Cd"), "half an image"));
        ASSERT_EQ(InstallStoppingAt(c.moment, c.renamed).kind, InstallResult::Kind::stopped);
        const RecoveryResult recovered = NextStart();
        EXPECT_EQ(recovered.kind, c.recovery) << recovered.detail;
        EXPECT_EQ(recovered.handedBack, c.endsNew);
        EXPECT_FALSE(recovered.tellUser);
        EXPECT_EQ(Folder(), c.endsNew ? AllNew() : AllOld())
            << "all of one release, the new updater in place, no .mendfast* file left";
        EXPECT_EQ(updatertest::ModeOf(Program("quillo")), 0755u);
        EXPECT_EQ(updatertest::ModeOf(Program("mendfast")), 0755u);
        const RecoveryResult again = NextStart();
        EXPECT_EQ(again.kind, Kind::nothing) << "settled once and for all";
        EXPECT_FALSE(again.handedBack);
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
                EXPECT_EQ(NextStart().kind, Kind::nothing);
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
    EXPECT_TRUE(recovered.tellUser);
    EXPECT_THAT(DescribeRecovery(recovered), HasSubstr("neither release is whole"));
    EXPECT_EQ(Folder(), SetAside(before)) << "nothing touched but the record";
}

// Only a whole record of this user's, in its own name, is followed. Anything else is set aside
// with the reason for the log, every file it names left where it is; the first start that finds
// it has the user told, and a later install makes the folder whole again.
class UntrustedRecordTest : public InstallRecoveryTest {
protected:
    std::string Record() const { return Program(kInstallRecordName); }
    // The record with `from` replaced by `to`, its digest made to fit.
    std::string Rewritten(const std::string& from, const std::string& to) const {
        const std::string text = ReadTextFile(Record());
        std::string changed = text.substr(0, text.rfind("end "));
        changed.replace(changed.find(from), from.size(), to);
        return changed + "end " + Sha256Hex(changed) + "\n";
    }

    // Kills the install after `renamed` renames, forges the record, and follows the starts after it.
    void ExpectSetAside(std::size_t renamed, const std::function<void()>& forge, const char* reason) {
        ExpectSetAside(
            [&] {
                ASSERT_EQ(InstallStoppingAt(CommitMoment::renamed, renamed).kind,
                          InstallResult::Kind::stopped);
            },
            forge, reason);
    }
    void ExpectSetAside(const std::function<void()>& cutShort, const std::function<void()>& forge,
                        const char* reason) {
        Reset();
        fs::remove(dir_.File("record"));
        cutShort();
        forge();
        const Files before = Folder();
        const RecoveryResult first = NextStart();
        EXPECT_EQ(first.kind, Kind::refused);
        EXPECT_THAT(first.detail, HasSubstr(reason));
        EXPECT_THAT(DescribeRecovery(first), HasSubstr("left as it is"));
        EXPECT_TRUE(first.tellUser) << "the first start has the user told";
        EXPECT_FALSE(first.handedBack);
        EXPECT_EQ(Folder(), SetAside(before)) << "nothing renamed or removed but the record";
        // Told once: a later start only logs, and changes nothing.
        const RecoveryResult second = NextStart();
        EXPECT_FALSE(second.tellUser);
        EXPECT_TRUE(second.unsettled);
        EXPECT_THAT(DescribeRecovery(second), HasSubstr("holds an unfinished update"));
        EXPECT_EQ(Folder(), SetAside(before));
        // The update installed again makes the folder the whole new release, and the set-aside
        // record and every file it named go.
        const InstallResult again = Install();
        EXPECT_EQ(again.kind, InstallResult::Kind::installed) << again.error;
        const RecoveryResult after = NextStart();
        EXPECT_FALSE(after.tellUser);
        EXPECT_FALSE(after.unsettled);
        EXPECT_EQ(Folder(), AllNew());
    }
};

TEST_F(UntrustedRecordTest, ARecordThatCannotBeTrustedIsSetAside) {
    const struct Case {
        const char* label;
        std::function<void()> forge;
        const char* reason;
    } cases[] = {
        {"a target outside the folder, digest made to fit",
         [&] { ASSERT_TRUE(WriteTextFile(Record(), Rewritten(" quillo\n", " ../quillo\n"))); },
         "bad target name"},
        {"a target twice",
         [&] { ASSERT_TRUE(WriteTextFile(Record(), Rewritten(" data.txt\n", " quillo\n"))); },
         "recorded twice"},
        {"a symbolic link to a whole record",
         [&] {
             fs::rename(Record(), dir_.File("record"));
             fs::create_symlink(dir_.File("record"), Record());
         },
         "symbolic link"},
        {"a second name of another file",
         [&] {
             fs::rename(Record(), dir_.File("record"));
             fs::create_hard_link(dir_.File("record"), Record());
         },
         "other names"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectSetAside(2, c.forge, c.reason);
    }
}

TEST_F(UntrustedRecordTest, ARecordOfAnotherUserIsSetAside) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give the record to another user; run the tests as root to check it";
    }
    ExpectSetAside(
        2, [&] { ASSERT_EQ(::chown(Record().c_str(), 65534, 65534), 0); }, "another user");
}

// A record damaged on the disk (cut short, emptied, one bit changed) after a kill at any rename of
// the commit, or again during the recovery after it. Without it nothing tells which target a staged or kept
// file belongs to (their names are random) or which targets the install added, so neither release can be put
// back: the user is told once, never that the old files were restored.
TEST_F(UntrustedRecordTest, ADamagedRecordIsToldOnceAndSettledByTheNextInstall) {
    const struct Damage {
        const char* label;
        std::function<std::string(std::string)> damage;
        const char* reason;
    } damages[] = {
        {"cut short", [](std::string text) { return text.substr(0, text.size() / 2); }, "no closing line"},
        {"emptied", [](std::string) { return std::string(); }, "no closing line"},
        {"one bit changed",
         [](std::string text) {
             text[text.size() / 3] ^= 0x04;
             return text;
         },
         "digest differs"},
    };
    for (const Damage& d : damages) {
        const auto damage = [&] { ASSERT_TRUE(WriteTextFile(Record(), d.damage(ReadTextFile(Record())))); };
        for (std::size_t renamed = 1; renamed <= kNewCount; ++renamed) {
            SCOPED_TRACE(std::string(d.label) + " after " + std::to_string(renamed) + " renames");
            ExpectSetAside(renamed, damage, d.reason);
        }
        // Killed again during the recovery, after any of its steps that leave the record.
        for (int steps = 1;; ++steps) {
            SCOPED_TRACE(std::string(d.label) + " after a recovery stopped after step " +
                         std::to_string(steps));
            bool recordLeft = false;
            const auto cutShort = [&] {
                ASSERT_EQ(InstallStoppingAt(CommitMoment::renamed, 2).kind, InstallResult::Kind::stopped);
                int taken = 0;
                RecoverInterruptedInstall(dir_.File("program"), [&] { return ++taken < steps; });
                recordLeft = fs::exists(Record());
            };
            Reset();
            cutShort();
            if (!recordLeft) {
                break;
            }
            ExpectSetAside(cutShort, damage, d.reason);
        }
    }
}

// A program folder that cannot be written: no start changes anything in it. A damaged record
// cannot be set aside there, so nothing remembers that the user was told, and every start tells;
// once the folder can be written, the start that sets it aside is the last to tell.
TEST_F(UntrustedRecordTest, InAFolderThatCannotBeWrittenNothingChangesAndEveryStartTells) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into a read-only folder; run the tests as another user to check it";
    }
    const std::string program = dir_.File("program");
    ASSERT_EQ(InstallStoppingAt(CommitMoment::renamed, 2).kind, InstallResult::Kind::stopped);
    const std::string whole = ReadTextFile(Record());
    ASSERT_TRUE(WriteTextFile(Record(), ""));
    ASSERT_EQ(::chmod(program.c_str(), 0555), 0);
    const Files before = Folder();
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const RecoveryResult recovered = NextStart();
        EXPECT_EQ(recovered.kind, Kind::refused);
        EXPECT_TRUE(recovered.tellUser);
        EXPECT_THAT(recovered.detail, HasSubstr("cannot set the record aside"));
        EXPECT_EQ(Folder(), before);
    }
    // A whole record there: the start cannot follow it either, and keeps it for a later one.
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    ASSERT_TRUE(WriteTextFile(Record(), whole));
    ASSERT_EQ(::chmod(program.c_str(), 0555), 0);
    const Files whileReadOnly = Folder();
    const RecoveryResult failed = NextStart();
    EXPECT_EQ(failed.kind, Kind::failed);
    EXPECT_FALSE(failed.tellUser);
    EXPECT_EQ(Folder(), whileReadOnly);
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    EXPECT_EQ(NextStart().kind, Kind::finished);
    EXPECT_EQ(Folder(), AllNew());
}

// A target that is a symbolic link (a file of the folder linked under the name the release
// uses) is kept as the link; cancelled or killed at any moment of the commit, the link is back
// as it was, or the new file is in its place, with nothing of the updater's left.
TEST_F(InstallRecoveryTest, ATargetThatIsASymbolicLinkIsPutBackAsALink) {
    const auto arrange = [&] {
        Reset();
        cancel_ = false;
        fs::rename(Program("data.txt"), Program("data-2.txt"));
        fs::create_symlink("data-2.txt", Program("data.txt"));
    };
    arrange();
    const Files linked = Entries();
    Files replaced = AllNew();
    replaced.emplace_back("data-2.txt", "old data");
    std::sort(replaced.begin(), replaced.end());

    for (std::size_t at = 1; at < kNewCount; ++at) {
        SCOPED_TRACE("cancelled after " + std::to_string(at) + " renames");
        arrange();
        const InstallResult cancelled = InstallCancellingAt(at);
        EXPECT_EQ(cancelled.kind, InstallResult::Kind::cancelled) << cancelled.error;
        EXPECT_EQ(cancelled.left, InstallResult::Left::restored);
        EXPECT_EQ(Entries(), linked) << "the link back as it was, nothing left";
    }
    for (const CutShort& c : kCommitMoments) {
        SCOPED_TRACE(std::string("killed: ") + c.label);
        arrange();
        ASSERT_EQ(InstallStoppingAt(c.moment, c.renamed).kind, InstallResult::Kind::stopped);
        const RecoveryResult recovered = NextStart();
        EXPECT_EQ(recovered.kind, c.recovery) << recovered.detail;
        EXPECT_EQ(Entries(), c.endsNew ? replaced : linked);
    }
    // Killed after the link was replaced, and a staged file lost: the start puts the link back.
    arrange();
    ASSERT_EQ(InstallStoppingAt(CommitMoment::renamed, 2).kind, InstallResult::Kind::stopped);
    for (const auto& entry : fs::directory_iterator(dir_.File("program"))) {
        if (entry.path().filename().string().rfind(kStagedPrefix, 0) == 0) {
            fs::remove(entry.path());
            break;
        }
    }
    EXPECT_EQ(NextStart().kind, Kind::rolledBack);
    EXPECT_EQ(Entries(), linked);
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
