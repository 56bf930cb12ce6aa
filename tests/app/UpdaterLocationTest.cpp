// The updater is found beside the program when installed there, else where the build made it;
// only an executable file counts.
#include "app/UpdaterLocation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/PeerProcess.h"

namespace {

void MakeProgram(const std::string& path, mode_t mode = 0755) {
    testsupport::WriteTextFile(path, "#!/bin/sh\n");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

TEST(UpdaterLocation, InstalledBesideTheProgramThenTheBuildTree) {
    testsupport::TempDir program;
    testsupport::TempDir build;
    const std::string beside = program.File("mendfast");
    const std::string built = build.File("mendfast");

    // Neither: the installed place, so that the failure to start names it.
    EXPECT_EQ(FindUpdaterProgram(program.path(), built), beside);
    EXPECT_EQ(FindUpdaterProgram(program.path() + "/", ""), beside);

    MakeProgram(built);
    EXPECT_EQ(FindUpdaterProgram(program.path(), built), built);
    // A file that cannot run, or a folder of that name, is not the updater.
    MakeProgram(beside, 0644);
    EXPECT_EQ(FindUpdaterProgram(program.path(), built), built);
    ASSERT_EQ(::chmod(beside.c_str(), 0755), 0);
    EXPECT_EQ(FindUpdaterProgram(program.path(), built), beside);

    testsupport::TempDir other;
    ASSERT_EQ(::mkdir(other.File("mendfast").c_str(), 0755), 0);
    EXPECT_EQ(FindUpdaterProgram(other.path(), built), built);
}

TEST(UpdaterLocation, TheBuildTreeNamesTheUpdaterItBuilt) {
    const std::string built = BuildTreeUpdaterPath();
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(built, std::string(QUILLO_BINARY_DIR) + "/updater/mendfast");
}

}  // namespace
