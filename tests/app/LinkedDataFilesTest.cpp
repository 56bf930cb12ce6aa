// Files of ours whose names someone pointed at another file: the program replaces the name with a
// private file of its own and never reads, writes or changes what the name led to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "app/ApplicationStartup.h"
#include "app/CommandLine.h"
#include "app/DataFolder.h"
#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "app/PreferenceSetting.h"
#include "platform/OwnFile.h"
#include "platform/RegistryStore.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/support/PeerProcess.h"

namespace {

namespace fs = std::filesystem;

// Larger than the size at which a log is emptied at start, so a rotation through the name shows.
const std::string kVictimText(0x100000 + 7, 'v');
// The victim's mode is 0644, not the 0600 a replaced file must get, so a chmod made through the
// link would show in the check after the write.
constexpr mode_t kVictimMode = 0644;

// Each case runs with both kinds. A symbolic link is followed by a plain open. A hard link shares
// the victim's inode, so writing in place through it would change the victim's text and leave its
// link count at 2.
enum class LinkKind { symbolic, hard };

// Points QUILLO_DATA_DIR and XDG_RUNTIME_DIR into a fresh temporary root for each test. Members
// are built in declaration order, so `root` must stay above `data` and `runtime`, which call
// root.File.
class LinkedDataFiles : public ::testing::Test {
protected:
    testsupport::TempDir root;
    ScopedEnv data{"QUILLO_DATA_DIR", root.File("data")};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", root.File("run")};
    // Installed as the message box service in SetUp and removed in TearDown, so no later test
    // keeps a pointer to this member once the fixture is gone.
    RecordingMessageBoxService answers;

    void SetUp() override {
        // These are the folders the cases put their links in: data and run for the app's files,
        // config/quillo and config/autostart for the RegistryStore cases.
        fs::create_directories(root.File("data"));
        fs::create_directories(root.File("run"));
        fs::create_directories(root.File("config/quillo"));
        fs::create_directories(root.File("config/autostart"));
        SetMessageBoxService(&answers);
        // The command line is just the program name, and it is reset to empty in TearDown.
        SetProcessCommandLine({L"quillo"});
    }
    void TearDown() override {
        SetMessageBoxService(nullptr);
        SetProcessCommandLine({});
    }

    // A victim file of another program, and `name` made a link of `kind` to it.
    std::string LinkToVictim(const std::string& name, LinkKind kind) {
        const std::string victim = root.File("victim");
        // The victim is removed first, so each case starts from a new inode with one link. The
        // later st_nlink check then measures only this case's hard link.
        fs::remove(victim);
        // The mode is set right after writing (below), so the later mode check compares against a
        // known value whatever mode the file was created with.
        EXPECT_TRUE(testsupport::WriteTextFile(victim, kVictimText));
        ::chmod(victim.c_str(), kVictimMode);
        const std::string path = root.File(name);
        // symlink and link fail if the name exists, so the previous case's replacement file is
        // removed first.
        fs::remove(path);
        const int rc = kind == LinkKind::symbolic ? ::symlink(victim.c_str(), path.c_str())
                                                  : ::link(victim.c_str(), path.c_str());
        EXPECT_EQ(rc, 0) << path;
        // Returns the victim's path, not the link's, because the checks look at the victim through
        // its own name.
        return victim;
    }

    // Static so the capture-free case lambdas can call it. ASSERT_EQ returns from this void
    // function on failure, so `whileRunning` never runs unless startup reached `run`. `startup`
    // stays alive while `whileRunning` writes.
    static void RunStartup(const std::function<void()>& whileRunning) {
        ApplicationStartup startup;
        ASSERT_EQ(startup.Run(), StartupOutcome::run);
        whileRunning();
    }
};

TEST_F(LinkedDataFiles, EachWriterReplacesALinkWithAPrivateFileOfItsOwn) {
    struct Case {
        const char* name;  // below the test's root
        // Gets the test's root so each case can build the same paths that LinkToVictim linked.
        std::function<void(const testsupport::TempDir&)> write;
    } cases[] = {
        {"data/talk.dat",
         [](const testsupport::TempDir&) {
             // Writes to the talk log while the application is running.
             RunStartup([] { LogInfo("Test()", "a line for the talk log"); });
         }},
        {"data/IM.dat",
         [](const testsupport::TempDir&) { RunStartup([] { LogImData("a line for the IM log"); }); }},
        {"run/Quillo_Ex.lock", [](const testsupport::TempDir&) { RunStartup([] {}); }},
        {"data/PRESET.DAT",
         [](const testsupport::TempDir& dir) {
             // Loads through the linked name and then saves. This checks both that loading reads
             // nothing from the victim and that saving replaces the name.
             PreferenceSetting settings(dir.File("data/PRESET.DAT"));
             settings.LoadPreferences();
             settings.SavePreferences();
         }},
        {"config/quillo/registry.dat",
         [](const testsupport::TempDir& dir) {
             // Built over the same two folders the fixture created and the cases linked into.
             platform::RegistryStore store(dir.File("config/quillo"), dir.File("config/autostart"));
             ASSERT_TRUE(store.CreateKeyAndSetValue("Software\\Quillo", "Value", "text"));
         }},
        {"config/autostart/quillo.desktop",
         [](const testsupport::TempDir& dir) {
             platform::RegistryStore store(dir.File("config/quillo"), dir.File("config/autostart"));
             // Confirms the autostart file is the linked name, so the case checks the file the
             // store really writes.
             ASSERT_EQ(store.AutostartFile("Quillo"), dir.File("config/autostart/quillo.desktop"));
             // Setting a value under this Run key is what makes the store write the autostart file
             // linked above.
             ASSERT_TRUE(store.CreateKeyAndSetValue("Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                                    "Quillo", "/opt/quillo/quillo"));
         }},
    };
    // Six cases times two kinds makes twelve runs. Each run builds its own victim and link.
    for (const LinkKind kind : {LinkKind::symbolic, LinkKind::hard}) {
        for (const Case& c : cases) {
            // Labels any failure with the file name and link kind of the run.
            SCOPED_TRACE(std::string(c.name) +
                         (kind == LinkKind::symbolic ? " (symbolic link)" : " (hard link)"));
            const std::string victim = LinkToVictim(c.name, kind);
            c.write(root);

            // Whatever the writer did, the victim must keep its full text and its 0644 mode.
            EXPECT_TRUE(testsupport::ReadTextFile(victim) == kVictimText) << "the victim's text changed";
            struct stat st {};
            ASSERT_EQ(::stat(victim.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, kVictimMode);
            // A link count of 1 shows that the hard-linked name was taken off the victim rather
            // than written through.
            EXPECT_EQ(st.st_nlink, 1u);

            const std::string path = root.File(c.name);
            // lstat does not follow a symbolic link, so S_ISREG here shows the name itself is now
            // a regular file.
            ASSERT_EQ(::lstat(path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            // The replacement is private to its owner, 0600, and owned by the effective user.
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_EQ(st.st_uid, ::geteuid());
            // A replacement holding the victim's text would mean the writer copied from what the
            // name led to.
            EXPECT_TRUE(testsupport::ReadTextFile(path) != kVictimText) << "the victim's text was read";
            // Removed so the next run links a name that no file occupies.
            fs::remove(path);
        }
    }
}

// The logs go on being written where they were: a plain file of ours is appended to, not replaced.
TEST_F(LinkedDataFiles, AnOwnLogIsKeptAndAppendedTo) {
    // An existing plain 0644 log from an earlier run.
    ASSERT_TRUE(testsupport::WriteTextFile(root.File("data/talk.dat"), "earlier run\n"));
    ::chmod(root.File("data/talk.dat").c_str(), 0644);
    RunStartup([] { LogInfo("Test()", "this run"); });
    // The earlier line is kept and this run's line is added after it, in the "[function] text"
    // form.
    EXPECT_EQ(testsupport::ReadTextFile(root.File("data/talk.dat")), "earlier run\n[Test()] this run\n");
    struct stat st {};
    ASSERT_EQ(::stat(root.File("data/talk.dat").c_str(), &st), 0);
    // Even a kept log has its mode narrowed to 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A directory and a FIFO in place of a log name are refused, and neither is removed or replaced.
TEST_F(LinkedDataFiles, WhatCannotBeReplacedIsRefusedAndLeftAlone) {
    const std::string folder = root.File("data/talk.dat");
    fs::create_directories(folder + "/inside");
    // errno is cleared so the EISDIR check below reflects only this call.
    errno = 0;
    EXPECT_EQ(platform::OpenOwnFile(folder, O_WRONLY | O_APPEND), -1);
    EXPECT_EQ(errno, EISDIR);
    // The folder and what it holds survive the refusal.
    EXPECT_TRUE(fs::exists(folder + "/inside"));

    const std::string pipe = root.File("data/IM.dat");
    // A plain O_WRONLY open of a FIFO with no reader blocks, so this call returning at all shows
    // it did not open the pipe that way.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(platform::OpenOwnFile(pipe, O_WRONLY | O_APPEND), -1) << "and does not hang";
    // The FIFO is still there, not replaced by a regular file.
    EXPECT_TRUE(fs::is_fifo(pipe));
}

// The advert folder is emptied before each download: a link there must not lead the emptying into
// another folder.
TEST_F(LinkedDataFiles, ALinkedAdvertFolderIsReplacedByAPrivateFolder) {
    // Another folder with a file in it, mode 0755 (set below), and data/ad_pics made a symbolic
    // link to it.
    const std::string pictures = root.File("pictures");
    fs::create_directories(pictures);
    ASSERT_TRUE(testsupport::WriteTextFile(pictures + "/holiday.jpg", "JFIF"));
    ::chmod(pictures.c_str(), 0755);
    fs::create_symlink(pictures, root.File("data/ad_pics"));

    // Asking for the advert folder returns the same path, which is now a real, empty directory of
    // its own.
    EXPECT_EQ(GetAdvertFolder(), root.File("data/ad_pics"));
    EXPECT_FALSE(fs::is_symlink(root.File("data/ad_pics")));
    EXPECT_TRUE(fs::is_directory(root.File("data/ad_pics")));
    EXPECT_TRUE(fs::is_empty(root.File("data/ad_pics")));
    // The linked-to folder keeps its 0755 mode and its file.
    EXPECT_EQ(fs::status(pictures).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                  fs::perms::others_exec);
    EXPECT_EQ(testsupport::ReadTextFile(pictures + "/holiday.jpg"), "JFIF");
}

}  // namespace
