// The program folder and what a desktop entry starts: the installed launcher when an install put
// one in <prefix>/bin, else the program itself.
#include "app/ProgramFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/platform/ScopedEnv.h"
#include "tests/support/PeerProcess.h"

namespace {

namespace fs = std::filesystem;

TEST(ProgramFolder, IsTheRunningProgramsFolderUnlessATestNamesOne) {
    {
        ScopedEnv none(kTestProgramFolderVariable, "");
        ::unsetenv(kTestProgramFolderVariable);
        EXPECT_EQ(ProgramFolder(), fs::canonical("/proc/self/exe").parent_path().string());
    }
    {
        ScopedEnv relative(kTestProgramFolderVariable, "app");
        EXPECT_EQ(ProgramFolder(), fs::canonical("/proc/self/exe").parent_path().string())
            << "only an absolute folder counts";
    }
    ScopedEnv named(kTestProgramFolderVariable, "/opt/quillo");
    EXPECT_EQ(ProgramFolder(), "/opt/quillo");
    EXPECT_EQ(ProgramFolderPath("Pavisk.rcc"), "/opt/quillo/Pavisk.rcc");
}

TEST(ProgramFolder, StartAtLogonUsesTheInstalledLauncher) {
    testsupport::TempDir prefix;
    fs::create_directories(prefix.File("lib/quillo"));
    fs::create_directories(prefix.File("bin"));
    ScopedEnv folder(kTestProgramFolderVariable, prefix.File("lib/quillo"));

    // A build tree: no launcher beside it.
    EXPECT_EQ(ProgramStartPath(), prefix.File("lib/quillo/quillo"));
    // A launcher that cannot run is not used.
    testsupport::WriteTextFile(prefix.File("bin/quillo"), "#!/bin/sh\n");
    ASSERT_EQ(::chmod(prefix.File("bin/quillo").c_str(), 0644), 0);
    EXPECT_EQ(ProgramStartPath(), prefix.File("lib/quillo/quillo"));
    ASSERT_EQ(::chmod(prefix.File("bin/quillo").c_str(), 0755), 0);
    EXPECT_EQ(ProgramStartPath(), prefix.File("bin/quillo"));
}

}  // namespace
