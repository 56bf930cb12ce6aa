// A start of the program while the updater is in the middle of its commit leaves the program
// folder to the updater, and takes its marker where the updater looks for it, whatever another
// user puts at the fixed name in /tmp, or takes away, between the updater's start and this one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include "app/ApplicationStartup.h"
#include "app/CommandLine.h"
#include "app/ProgramFolder.h"
#include "platform/InstanceLock.h"
#include "tests/platform/ForkedChild.h"
#include "tests/platform/SquattedRuntimeName.h"
#include "tests/support/PeerProcess.h"
#include "updater/InstallRecord.h"
#include "updater/InstallRecovery.h"
#include "updater/MainInstance.h"
#include "updater/Sha256.h"
#include "updater/UpdaterPresence.h"

namespace {

namespace fs = std::filesystem;
using testsupport::SquatShape;

constexpr const char* kOwn = "/tmp/home/.cache/quillo-runtime";
constexpr const char* kElsewhere = "/tmp/elsewhere";
constexpr const char* kProgram = "/tmp/program";

bool WriteProgramFile(const std::string& name, const std::string& bytes) {
    return testsupport::WriteTextFile(std::string(kProgram) + "/" + name, bytes);
}

// The updater's commit after its first rename: the main program's new file in place, its old one
// kept; the page host's old file kept under a second name, its new one staged.
bool CommitInTheMiddle() {
    const std::vector<updater::InstallRecordEntry> entries = {
        {"quillo", ".mendfast-new.Ddddd4", ".mendfast-old.Aaaaa1", 10, updater::Sha256Hex("new quillo")},
        {"quillo_pagehost", ".mendfast-new.Ccccc3", ".mendfast-old.Bbbbb2", 8,
         updater::Sha256Hex("new host")},
    };
    fs::create_directories(kProgram);
    const std::string host = std::string(kProgram) + "/quillo_pagehost";
    return WriteProgramFile("quillo", "new quillo") &&
           WriteProgramFile(".mendfast-old.Aaaaa1", "old quillo") &&
           WriteProgramFile("quillo_pagehost", "old host") &&
           ::link(host.c_str(), (std::string(kProgram) + "/.mendfast-old.Bbbbb2").c_str()) == 0 &&
           WriteProgramFile(".mendfast-new.Ccccc3", "new host") &&
           WriteProgramFile(updater::kInstallRecordName, updater::FormatInstallRecord(entries));
}

std::map<std::string, std::string> Folder() {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(kProgram)) {
        files[entry.path().filename().string()] = testsupport::ReadTextFile(entry.path().string());
    }
    return files;
}

// What a start's settling does with the folder.
std::string Settle() {
    const updater::RecoveryResult settled =
        updater::RecoverProgramFolder(ProgramFolder(), updater::UpdaterPresenceLockPath());
    return settled.kind == updater::RecoveryResult::Kind::updaterRunning ? "left to the updater"
                                                                         : updater::DescribeRecovery(settled);
}

class StartDuringUpdate : public ::testing::TestWithParam<SquatShape> {
protected:
    void SetUp() override {
        if (const std::string why = testsupport::WhySquatCannotBePlayed(GetParam()); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
};

TEST_P(StartDuringUpdate, TheCommitIsLeftToTheUpdaterWhenTheNameAppearsOrGoesBetweenTheirStarts) {
    const SquatShape shape = GetParam();
    for (const bool appears : {true, false}) {
        SCOPED_TRACE(appears ? "appears" : "goes");
        std::string skipped;
        const std::string seen = testsupport::PlayInPrivateTmp(
            [&shape, appears] {
                // A user without a login session, whose home is in the private /tmp too.
                ::mkdir("/tmp/home", 0700);
                ::setenv("XDG_RUNTIME_DIR", "", 1);
                ::setenv("XDG_CACHE_HOME", "/tmp/home/.cache", 1);
                ::setenv(kTestProgramFolderVariable, kProgram, 1);
                ::setenv("QUILLO_DATA_DIR", "/tmp/home/data", 1);
                if (!CommitInTheMiddle()) {
                    return std::string("cannot lay out the commit: ") + std::strerror(errno);
                }
                const auto during = Folder();
                const std::string name = testsupport::SquattedRuntimeName();
                if (!appears && !shape.make(name, kElsewhere)) {
                    return std::string("cannot make the shape: ") + std::strerror(errno);
                }
                std::ostringstream text;
                {
                    // The updater, started by the program, in its commit.
                    testsupport::ForkedChild updaterRun([](const testsupport::ForkedChild::Report& report) {
                        updater::UpdaterPresence presence(updater::UpdaterPresenceLockPath(), [] {});
                        report(std::string(presence.Announced() ? "updater in its commit"
                                                                : "updater not announced") +
                               ", marker " + updater::MainInstanceLockPath() + "\n");
                    });
                    testsupport::RemoveAll(name);
                    if (appears && !shape.make(name, kElsewhere)) {
                        return std::string("cannot make the shape: ") + std::strerror(errno);
                    }
                    // The user starts the program.
                    testsupport::ForkedChild start([](const testsupport::ForkedChild::Report& report) {
                        SetProcessCommandLine({L"quillo"});
                        ApplicationStartup startup;
                        const StartupOutcome outcome = startup.Run();
                        const std::string log = testsupport::ReadTextFile(startup.DataFolder() + "/talk.dat");
                        report(std::string("start: ") +
                               (outcome == StartupOutcome::run ? "runs" : "does not run") + ", marker " +
                               platform::InstanceLockPath(kInstanceMarkerName) + "\n" +
                               (log.find("interrupted update") == std::string::npos ? "" : "logged: " + log));
                    });
                    text << updaterRun.Text() << start.Text() << "folder untouched " << (Folder() == during)
                         << "\n";
                }
                // The updater was killed in its commit: now a start finishes it.
                text << "after the updater: " << Settle() << "\n";
                for (const auto& [file, bytes] : Folder()) {
                    text << file << "=" << bytes << "\n";
                }
                return text.str();
            },
            skipped);
        if (!skipped.empty()) {
            GTEST_SKIP() << skipped;
        }
        EXPECT_EQ(seen, std::string("updater in its commit, marker ") + kOwn + "/Quillo_Ex.lock\n" +
                            "start: runs, marker " + kOwn + "/Quillo_Ex.lock\n" + "folder untouched 1\n" +
                            "after the updater: An interrupted update was finished (quillo_pagehost).\n" +
                            "quillo=new quillo\nquillo_pagehost=new host\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, StartDuringUpdate, ::testing::ValuesIn(testsupport::SquatShapes()),
                         [](const ::testing::TestParamInfo<SquatShape>& row) { return row.param.id; });

}  // namespace
