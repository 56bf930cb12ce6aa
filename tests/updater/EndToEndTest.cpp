// Whole updates: the release tool signs a release, opsim serves it, mendfast ends a running
// stub main program, installs the release over a temporary program folder and starts it again.
#include "updater/CatalogSignature.h"
#include "updater/DownloadFolder.h"
#include "updater/DownloadUrl.h"
#include "updater/MainInstance.h"
#include "updater/ProgramFolder.h"
#include "updater/Sha256.h"
#include "updater/UpdaterTexts.h"

#include "UpdaterTestSupport.h"
#include "tests/support/PeerProcess.h"
#include "web/HTTP.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

namespace updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testsupport::ReadTextFile;
using testsupport::WriteTextFile;
using Files = std::vector<std::pair<std::string, std::string>>;

// The variable that names the program folder for a program run from elsewhere in the build.
constexpr const char* kTestProgramFolder = "QUILLO_TEST_PROGRAM_FOLDER";

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"program", "run", "tmp", "sys data", "new", "config"}) {
            fs::create_directories(dir_.File(folder));
        }
        // A runtime folder must be private, or Qt makes its own under TMPDIR.
        fs::permissions(dir_.File("run"), fs::perms::owner_all);
        // The installed program: the stub as quillo, this build's updater, a data file. With
        // QUILLO_E2E_INSTALLED_FOLDER, a copy of that installed program folder (its updater, skin
        // library, faces, page host) with the stub in place of quillo.
        std::string mendfast = MENDFAST;
        if (const char* installed = std::getenv("QUILLO_E2E_INSTALLED_FOLDER"); installed && *installed) {
            fs::copy(installed, dir_.File("program"), fs::copy_options::recursive);
            fs::remove(Program("quillo"));
            mendfast = Program("mendfast");
        } else {
            fs::copy_file(MENDFAST, Program("mendfast"));
        }
        fs::copy_file(STUB_QUILLO, Program("quillo"));
        ASSERT_TRUE(WriteTextFile(Program("data.txt"), "old data"));

        // The new release: a changed main program and updater (bytes appended to an executable
        // keep it runnable; the updater's image is several MiB), a changed data file and a new
        // file whose name needs encoding.
        ASSERT_TRUE(
            WriteTextFile(dir_.File("new/quillo"), ReadTextFile(STUB_QUILLO) + "\nrelease 2.0.112.1811\n"));
        ASSERT_TRUE(
            WriteTextFile(dir_.File("new/mendfast"), ReadTextFile(mendfast) + "\nupdater 2.0.112.1811\n"));
        ASSERT_TRUE(WriteTextFile(dir_.File("new/data.txt"), "new data"));
        ASSERT_TRUE(WriteTextFile(dir_.File("new/新 文件.dat"), std::string(200000, '\x5a')));

        ASSERT_EQ(RunTool({"keygen", dir_.File("key.pem")}, publicKey_), 0);
        std::string ignored;
        ASSERT_EQ(RunTool({"make", "--key", dir_.File("key.pem"), "--from", dir_.File("new"), "--out",
                           dir_.File("release"), "--version", "2.0.112.1811", "--link", "r2011",
                           "--description", "新版本"},
                          ignored),
                  0)
            << ignored;

        port_ = testsupport::FreeTcpPort();
        const std::string listen = "127.0.0.1:" + std::to_string(port_);
        ASSERT_TRUE(opsim_.Start({QUILLO_BINARY_DIR "/tools/opsim/opsim", "--listen", listen},
                                 dir_.File("opsim.log")));
        ASSERT_TRUE(testsupport::WaitForTcpPort("127.0.0.1", port_, 30s)) << opsim_.Log();
        ServeRelease();
    }

    std::string Program(const std::string& name) const { return dir_.File("program/" + name); }
    std::string Server() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string Catalog() const { return dir_.File("sys data/releaseCatalog"); }

    int RunTool(const std::vector<std::string>& args, std::string& output) {
        testsupport::PeerProcess tool;
        std::vector<std::string> argv = {RELEASE_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string log = dir_.File("tool.log");
        fs::remove(log);
        if (!tool.Start(argv, log))
            return -1;
        int code = tool.Wait(30s);
        output = ReadTextFile(log);
        while (!output.empty() && output.back() == '\n')
            output.pop_back();
        return code;
    }

    int Post(const std::string& path, const std::string& body) {
        Utility::HTTP http(Utility::Url::FromUtf8(Server() + path), Utility::HTTP::e_post);
        std::string answer;
        int error = http.SendRequest(body, answer);
        return error != 0 ? -error : http.StatusCode();
    }

    // Loads every file of the release folder into opsim, and fetches the catalog from it the way
    // the main program does before it starts the updater.
    void ServeRelease(const std::map<std::string, std::string>& replaced = {}) {
        ASSERT_EQ(Post("/_sim/release/catalog", ReadTextFile(dir_.File("release/releaseCatalog"))), 200);
        for (const auto& entry : fs::directory_iterator(dir_.File("release/r2011"))) {
            const std::string name = entry.path().filename().string();
            auto it = replaced.find(name);
            const std::string bytes = it != replaced.end() ? it->second : ReadTextFile(entry.path().string());
            ASSERT_EQ(Post("/_sim/release/file?link=r2011&name=" + PercentEncodeSegment(name), bytes), 200);
        }
        Utility::HTTP get(Utility::Url::FromUtf8(Server() + "/REL/releaseCatalog.xml"), Utility::HTTP::e_get);
        std::string catalog;
        ASSERT_EQ(get.Get(catalog), 0);
        ASSERT_TRUE(WriteTextFile(Catalog(), catalog));
    }

    std::map<std::string, std::string> Environment(bool withKey) const {
        std::map<std::string, std::string> env = {
            {"XDG_RUNTIME_DIR", dir_.File("run")},
            {"XDG_CONFIG_HOME", dir_.File("config")},
            {"TMPDIR", dir_.File("tmp")},
            {"STUB_RECORD", dir_.File("record")},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"QUILLO_PROMPT_SCRIPT", dir_.File("answers")},
            {"QUILLO_UPDATE_PUBKEY", withKey ? publicKey_ : ""},
        };
        return env;
    }

    void StartMainProgram() {
        ASSERT_TRUE(
            main_.Start({Program("quillo")}, dir_.File("main.log"), Environment(true), dir_.File("program")));
        ASSERT_TRUE(updatertest::WaitForLockHolder(dir_.File("run/Quillo_Ex.lock"), main_.pid()))
            << ReadTextFile(dir_.File("main.log"));
    }

    // Runs the updater as the main program starts it; returns its exit code.
    int RunUpdater(bool withKey = true, const std::string& answers = "") {
        EXPECT_TRUE(WriteTextFile(dir_.File("answers"), answers));
        testsupport::PeerProcess updater;
        if (!updater.Start({Program("mendfast"), "/p", Catalog(), "/d", Server() + "/REL"},
                           dir_.File("mendfast.log"), Environment(withKey), dir_.File("program"))) {
            return -1;
        }
        return updater.Wait(60s);
    }

    std::string Prompts() const { return ReadTextFile(dir_.File("answers.log")); }
    std::string Record() const { return ReadTextFile(dir_.File("record")); }
    Files ProgramFiles() const { return updatertest::Snapshot(dir_.File("program")); }
    std::string TempEntries() const {
        std::string names;
        for (const auto& entry : fs::recursive_directory_iterator(dir_.File("tmp"))) {
            names += entry.path().string() + " ";
        }
        return names;
    }

    // Each file's name with a digest of its bytes: a mismatch prints a few lines, not the programs.
    static Files Digests(const Files& files) {
        Files digests;
        for (const auto& [name, bytes] : files) {
            digests.emplace_back(name, Sha256Hex(bytes));
        }
        return digests;
    }

    // Whether the process is stopped (by a signal), as /proc tells.
    static bool IsStopped(pid_t pid) {
        const std::string stat = ReadTextFile("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
    }

    testsupport::TempDir dir_;
    std::string publicKey_;
    int port_ = 0;
    testsupport::PeerProcess opsim_;
    testsupport::PeerProcess main_;
};

TEST_F(EndToEndTest, InstallsTheReleaseAndRestartsTheMainProgram) {
    // What the folder should hold afterwards: the release's files over the ones it had.
    std::map<std::string, std::string> expected;
    for (const Files& files : {ProgramFiles(), updatertest::Snapshot(dir_.File("new"))}) {
        for (const auto& [name, bytes] : files) {
            expected[name] = bytes;
        }
    }
    // What an update killed before left behind goes with this one.
    ASSERT_TRUE(WriteTextFile(Program(".mendfast-new.a1B2c3"), std::string(1 << 20, 'q')));
    const std::string killed = MakeDownloadFolder(dir_.File("tmp"));
    ASSERT_TRUE(RecordDownload(killed, "quillo"));
    ASSERT_TRUE(WriteTextFile(killed + "/quillo", "half a download"));
    // Only named like a download folder: the user's own.
    fs::create_directories(dir_.File("tmp/XxxAbC123"));
    ASSERT_TRUE(WriteTextFile(dir_.File("tmp/XxxAbC123/notes.txt"), "the user's"));
    StartMainProgram();
    ASSERT_EQ(RunUpdater(), 0) << ReadTextFile(dir_.File("mendfast.log"));

    // The restarted main program hands the updater's new image over and ends.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (Record().find("handed-back") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    const std::string program = dir_.File("program");
    EXPECT_EQ(Record(), program + "/quillo|" + program + "\nrunning\nterminated\n" + program +
                            "/quillo /p mendFast.ex.bak|" + program + "\nhanded-back\n");
    EXPECT_EQ(main_.Wait(30s), 0) << "the old instance was ended";
    EXPECT_EQ(Digests(ProgramFiles()), Digests(Files(expected.begin(), expected.end())))
        << "byte for byte, nothing left over";
    EXPECT_EQ(fs::status(Program("quillo")).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(TempEntries(), dir_.File("tmp/XxxAbC123") + " " + dir_.File("tmp/XxxAbC123/notes.txt") + " ")
        << "the download folders are removed, the user's folder stays";
    EXPECT_EQ(Prompts(), std::string(texts::kDialogCaption) + "|" + texts::kDone + "|ok\n");
}

// A real update killed inside its install's commit, two files renamed and two not, leaves a
// mix; the next start of the updater (a plain run) or of the main program makes the folder the new
// release, with the updater's new image handed back, or the old one when a staged file is lost
// too. The main program, whose own file that replaced, starts again from the new one.
TEST_F(EndToEndTest, AnUpdateKilledInsideItsCommitIsSettledByTheNextStart) {
    // The updater that the test kills: this build's, with its seam to stop inside the commit.
    fs::copy_file(MENDFAST_STOPPABLE, Program("mendfast"), fs::copy_options::overwrite_existing);
    // The release's four files where they go: the updater's own image under its hand-back name.
    std::map<std::string, std::string> release;
    for (const auto& [name, bytes] : updatertest::Snapshot(dir_.File("new"))) {
        release[IsUpdaterImage(name) ? kUpdaterImageName : name] = bytes;
    }
    const Files allOld = ProgramFiles();
    // Settled: every file of the release in its place, the updater's image over the updater.
    std::map<std::string, std::string> overlaid(allOld.begin(), allOld.end());
    for (const auto& [name, bytes] : updatertest::Snapshot(dir_.File("new"))) {
        overlaid[name] = bytes;
    }
    const Files allNew(overlaid.begin(), overlaid.end());
    fs::copy(dir_.File("program"), dir_.File("program-before"), fs::copy_options::recursive);

    const struct Case {
        const char* label;
        bool loseStaged;
        bool byMainProgram;
        bool emptyRecord = false;
    } cases[] = {
        {"finished by the updater", false, false},
        {"a staged file lost: undone by the updater", true, false},
        {"finished by the main program", false, true},
        {"the record emptied: told once, then the update installed again", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const bool loseStaged = c.loseStaged;
        fs::remove_all(dir_.File("program"));
        fs::copy(dir_.File("program-before"), dir_.File("program"), fs::copy_options::recursive);
        StartMainProgram();
        ASSERT_TRUE(WriteTextFile(dir_.File("answers"), ""));
        auto env = Environment(true);
        env["QUILLO_TEST_STOP_IN_COMMIT"] = "2";
        testsupport::PeerProcess updater;
        ASSERT_TRUE(updater.Start({Program("mendfast"), "/p", Catalog(), "/d", Server() + "/REL"},
                                  dir_.File("mendfast.log"), env, dir_.File("program")));
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!IsStopped(updater.pid()) && updater.Running() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        const pid_t stopped = updater.pid();
        ASSERT_TRUE(stopped > 0 && IsStopped(stopped)) << "the updater never reached its commit\n"
                                                       << ReadTextFile(dir_.File("mendfast.log"));
        ::kill(stopped, SIGKILL);
        EXPECT_EQ(updater.Wait(30s), -1);

        std::size_t renamed = 0;
        std::vector<std::string> staged;
        for (const auto& [name, bytes] : ProgramFiles()) {
            const auto it = release.find(name);
            renamed += it != release.end() && it->second == bytes ? 1 : 0;
            if (name.rfind(".mendfast-new.", 0) == 0) {
                staged.push_back(name);
            }
        }
        EXPECT_EQ(renamed, 2u) << "killed with two of the four files renamed";
        ASSERT_EQ(staged.size(), 2u);
        if (loseStaged) {
            fs::remove(Program(staged.front()));
        }
        if (c.emptyRecord) {
            // No start can tell the old release from the new one: the first says so, once; the
            // update that the user then installs again makes the release whole.
            ASSERT_TRUE(WriteTextFile(Program(".mendfast-commit"), ""));
            fs::remove(dir_.File("answers.log"));
            for (int run = 0; run < 2; ++run) {
                testsupport::PeerProcess plain;
                ASSERT_TRUE(plain.Start({Program("mendfast")}, dir_.File("plain.log"), Environment(true),
                                        dir_.File("program")));
                EXPECT_EQ(plain.Wait(60s), 0) << plain.Log();
            }
            EXPECT_EQ(Prompts(),
                      std::string(texts::kAutoUpdateCaption) + "|" + texts::kUnsettledUpdate + "|ok\n");
            fs::remove(dir_.File("record"));
            EXPECT_EQ(RunUpdater(), 0) << ReadTextFile(dir_.File("mendfast.log"));
            EXPECT_THAT(Prompts(),
                        HasSubstr(std::string(texts::kDialogCaption) + "|" + texts::kDone + "|ok\n"));
            const auto until = std::chrono::steady_clock::now() + 30s;
            while (Record().find("handed-back") == std::string::npos &&
                   std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(10ms);
            }
            EXPECT_THAT(Record(), HasSubstr("handed-back"));
        }

        testsupport::PeerProcess next;
        if (c.byMainProgram) {
            // This build's program standing in the program folder; it starts the folder's own
            // main program (the stub) again, which takes the single-instance lock.
            auto mainEnv = Environment(true);
            mainEnv[kTestProgramFolder] = dir_.File("program");
            mainEnv["QUILLO_DATA_DIR"] = dir_.File("data");
            mainEnv["QUILLO_TEST_MSGBOX"] = dir_.File("boxes");
            fs::remove(dir_.File("record"));
            ASSERT_TRUE(next.Start({QUILLO_PROGRAM}, dir_.File("next.log"), mainEnv, dir_.File("program")));
            const auto until = std::chrono::steady_clock::now() + 60s;
            while (Record().find("running") == std::string::npos && next.Running() &&
                   std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(20ms);
            }
            EXPECT_EQ(Record(), Program("quillo") + "|" + dir_.File("program") + "\nrunning\n")
                << next.Log() << ReadTextFile(dir_.File("data/talk.dat"));
            EXPECT_THAT(ReadTextFile(dir_.File("data/talk.dat")),
                        HasSubstr("An interrupted update was finished (quillo, 新 文件.dat)."));
            next.Stop();
        } else {
            ASSERT_TRUE(next.Start({Program("mendfast")}, dir_.File("next.log"), Environment(true),
                                   dir_.File("program")));
            EXPECT_EQ(next.Wait(60s), 0) << next.Log();
            EXPECT_EQ(TempEntries(), "") << "the killed run's download folder is removed too";
        }
        EXPECT_EQ(Digests(ProgramFiles()), Digests(loseStaged ? allOld : allNew))
            << "all of one release, nothing of the updater's";
        main_.Stop();
        fs::remove_all(dir_.File("tmp"));
        fs::create_directories(dir_.File("tmp"));
    }
}

TEST_F(EndToEndTest, RefusedReleasesLeaveTheProgramUntouched) {
    const std::string catalogBody =
        SplitCatalogSignature(ReadTextFile(dir_.File("release/releaseCatalog"))).body;
    std::string escaping = catalogBody;
    escaping.replace(escaping.find("Name=\"data.txt\""), 15, "Name=\"../data.txt\"");
    const std::string signedEscaping =
        JoinCatalogSignature(escaping, *SignCatalogBody(escaping, ReadTextFile(dir_.File("key.pem"))));
    const std::string quillo = ReadTextFile(dir_.File("release/r2011/quillo"));

    struct Case {
        const char* label;
        std::function<void()> arrange;
        bool withKey;
        std::string answers;
        const char* message;
        bool mainEnded;
    } cases[] = {
        {"file changed on the server",
         [&] {
             ServeRelease({{"data.txt", "NEW DATA"}});
         },
         true, "", texts::kVerifyFailed, true},
        {"file cut short, retry declined",
         [&] {
             ServeRelease({{"quillo", quillo.substr(0, quillo.size() / 2)}});
         },
         true, "no\n", texts::kDownloadFailed, true},
        {"no key configured", [] {}, false, "", texts::kNoTrustedKey, false},
        {"catalog edited after signing",
         [&] {
             ASSERT_TRUE(WriteTextFile(
                 Catalog(), JoinCatalogSignature(
                                escaping, SplitCatalogSignature(ReadTextFile(Catalog())).signature.value())));
         },
         true, "", texts::kBadSignature, false},
        {"signed catalog escaping the folder", [&] { ASSERT_TRUE(WriteTextFile(Catalog(), signedEscaping)); },
         true, "", texts::kBadCatalog, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(dir_.File("record"));
        fs::remove(dir_.File("answers.log"));
        ServeRelease();
        c.arrange();
        StartMainProgram();
        const Files before = ProgramFiles();

        ASSERT_EQ(RunUpdater(c.withKey, c.answers), 0);
        EXPECT_THAT(Prompts(), HasSubstr(std::string(texts::kFailed) + " " + c.message));
        EXPECT_EQ(Digests(ProgramFiles()), Digests(before));
        EXPECT_EQ(TempEntries(), "");
        EXPECT_EQ(Record().find(" /p "), std::string::npos) << "not restarted";
        EXPECT_EQ(main_.Running(), !c.mainEnded);
        main_.Stop();
    }
}

}  // namespace
}  // namespace updater
