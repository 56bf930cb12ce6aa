// The update check: catalog versions, the prompt's outcome, the updater's command line.
#include "core/UpdateCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/MessageBoxService.h"
#include "tests/support/HostileInput.h"
#include "tests/support/PeerProcess.h"

namespace {

// Test double for UpdaterLauncher. It records the program and arguments of the last start, counts
// the calls and answers with succeed, so tests can read the updater's command line without
// starting a process.
class RecordingLauncher : public UpdaterLauncher {
public:
    bool Launch(const std::string& path, const std::vector<std::string>& args) override {
        program = path;
        arguments = args;
        ++launches;
        // Returning false here drives the path where the user is told that the updater did not
        // start and the program keeps running.
        return succeed;
    }
    bool succeed = true;
    int launches = 0;
    std::string program;
    std::vector<std::string> arguments;
};

// Builds a catalog with a single releases element. The version is pasted in unescaped, which lets
// the DOCTYPE case below put an entity reference there.
std::string Catalog(const std::string& version, const std::string& description = "") {
    return "<releases Version=\"" + version + "\" PackageLink=\"r\" Description=\"" + description +
           "\"></releases>";
}

// Each row compares an offered version with our own, 2.0.112.1810. A higher fourth part (1811) or
// second part is newer but not forced. A higher third part (113) or first part is newer and
// forced. An equal or lower version, or an empty one, is neither.
TEST(ParseUpdateCatalog, VersionsAgainstOurOwn) {
    struct Case {
        const char* version;
        bool newer;
        bool forced;
    };
    const Case cases[] = {
        {"2.0.112.1811", true, false},
        {"2.1.112.1810", true, false},
        {"2.0.113.0", true, true},
        {"3.0.0.0", true, true},
        {"2.0.112.1810", false, false},
        {"2.0.111.9999", false, false},
        {"", false, false},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        // trunc rewrites the same file for every row, so no earlier catalog carries into the next
        // case. The backslash and @ in the description must come back unchanged.
        std::ofstream(dir.File("releaseCatalog"), std::ios::trunc) << Catalog(c.version, "a\\@b");
        const UpdateCatalogInfo info = ParseUpdateCatalog(dir.File("releaseCatalog"), "2.0.112.1810");
        EXPECT_EQ(info.newer, c.newer) << c.version;
        EXPECT_EQ(info.forced, c.forced) << c.version;
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.description, "a\\@b");
    }
    // Malformed XML and a missing file both end as nothing newer, not as an error.
    std::ofstream(dir.File("releaseCatalog"), std::ios::trunc) << "<not a catalog";
    EXPECT_FALSE(ParseUpdateCatalog(dir.File("releaseCatalog"), "2.0.112.1810").newer);
    EXPECT_FALSE(ParseUpdateCatalog(dir.File("missing"), "2.0.112.1810").newer);
}

// A catalog beyond its bounds never reaches TinyXML (60,000 levels used to end the program at
// every login): it counts as unreadable, and nothing newer is offered.
TEST(ParseUpdateCatalog, HostileCatalogsAreUnreadable) {
    const std::string good = Catalog("3.0.0.0");
    // Every case must come out unreadable and not newer: too deep, over 1 MiB because of a long
    // comment, empty, binary, cut in half, or a DOCTYPE whose entity would otherwise yield the
    // newer version 3.0.0.0.
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"60,000 levels deep", hostile::DeepCatalog(60000)},
        {"33 levels deep", hostile::DeepCatalog(32)},
        {"longer than 1 MiB", good + "<!--" + std::string(1u << 20, 'x') + "-->"},
        {"empty", ""},
        {"binary", hostile::Binary()},
        {"truncated", good.substr(0, good.size() / 2)},
        {"DOCTYPE", "<!DOCTYPE releases [<!ENTITY v \"3.0.0.0\">]>" + Catalog("&v;")},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Binary mode writes the hostile bytes exactly as given, with no newline translation.
        std::ofstream(dir.File("releaseCatalog"), std::ios::trunc | std::ios::binary) << c.text;
        const UpdateCatalogInfo info = ParseUpdateCatalog(dir.File("releaseCatalog"), "2.0.112.1810");
        EXPECT_FALSE(info.readable);
        EXPECT_FALSE(info.newer);
    }
    // DeepCatalog(30) still parses and its version is offered as newer, while DeepCatalog(32)
    // above is rejected.
    std::ofstream(dir.File("releaseCatalog"), std::ios::trunc) << hostile::DeepCatalog(30);
    EXPECT_TRUE(ParseUpdateCatalog(dir.File("releaseCatalog"), "2.0.112.1810").newer) << "as deep as allowed";
}

// Wires every outside effect of RunUpdateCheck to recorders. The download writes a catalog
// offering `offered` unless serverUp is false, and the prompt records its info and returns answer.
struct CheckFixture : ::testing::Test {
    CheckFixture() {
        // The path has a space and a subfolder, which the constructor creates at its end. The
        // updater later gets this same path after /p.
        env.catalogPath = dir.File("sys data/releaseCatalog");
        env.programFolder = "/opt/quillo";
        env.downloadCatalog = [this](const std::string& path, std::string& base) {
            if (!serverUp) {
                return false;
            }
            std::ofstream(path, std::ios::trunc) << Catalog(offered);
            // The base handed back by the download reaches the updater after /d.
            base = "http://127.0.0.1:18080/download";
            return true;
        };
        env.prompt = [this](const UpdatePromptInfo& info) {
            prompts.push_back(info);
            return answer;
        };
        env.tell = [this](const std::string& text, const std::string&) { told.push_back(text); };
        env.quit = [this] { ++quits; };
        env.launcher = &launcher;
        std::filesystem::create_directories(dir.File("sys data"));
    }
    testsupport::TempDir dir;
    UpdateCheckEnvironment env;
    RecordingLauncher launcher;
    bool serverUp = true;
    std::string offered = "2.0.112.1811";
    // Cancel by default, so a test that accepts must set IDOK.
    int answer = IDCANCEL;
    int quits = 0;
    std::vector<UpdatePromptInfo> prompts;
    std::vector<std::string> told;
};

// RunUpdateCheck returns true only when the program should quit. A second argument of true is the
// check at login, and false is the check asked from the menu.
TEST_F(CheckFixture, DecliningARecommendedUpdateGoesOn) {
    EXPECT_FALSE(RunUpdateCheck(env, true));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(prompts[0].updateAvailable);
    EXPECT_FALSE(prompts[0].forced);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(launcher.launches, 0);
}

TEST_F(CheckFixture, AcceptingStartsTheUpdaterWithItsArgumentsAndQuits) {
    answer = IDOK;
    EXPECT_TRUE(RunUpdateCheck(env, true));
    // The updater in the program folder, whether or not it is there: a failed start names it.
    EXPECT_EQ(launcher.program, "/opt/quillo/mendfast");
    // The order matters: /p with the catalog path, then /d with the download base.
    EXPECT_EQ(launcher.arguments,
              (std::vector<std::string>{"/p", env.catalogPath, "/d", "http://127.0.0.1:18080/download"}));
    EXPECT_EQ(quits, 1);
}

// A declined forced update still returns true and quits, but starts no updater.
TEST_F(CheckFixture, DecliningAForcedUpdateQuitsWithoutTheUpdater) {
    offered = "2.0.113.0";
    EXPECT_TRUE(RunUpdateCheck(env, true));
    EXPECT_TRUE(prompts.at(0).forced);
    EXPECT_EQ(launcher.launches, 0);
    EXPECT_EQ(quits, 1);
}

TEST_F(CheckFixture, AnUpdaterThatDoesNotStartIsToldAndTheProgramGoesOn) {
    answer = IDOK;
    launcher.succeed = false;
    EXPECT_FALSE(RunUpdateCheck(env, true));
    EXPECT_EQ(quits, 0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], kUpdaterStartFailedText);
}

TEST_F(CheckFixture, AFailedDownloadNeverReadsAnOlderCatalog) {
    offered = "2.0.113.0";
    std::ofstream(env.catalogPath) << Catalog("9.0.0.0");
    serverUp = false;
    EXPECT_FALSE(RunUpdateCheck(env, true));
    EXPECT_TRUE(prompts.empty());
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(RunUpdateCheck(env, false));  // from the menu the user is told
    EXPECT_TRUE(prompts.empty());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], kUpdateCheckFailedText);
}

TEST_F(CheckFixture, AnUnreadableCatalogIsToldFromTheMenuAndIgnoredAtLogin) {
    // The download reports success but writes a catalog too deep to read.
    env.downloadCatalog = [](const std::string& path, std::string& base) {
        std::ofstream(path, std::ios::trunc) << hostile::DeepCatalog(60000);
        base = "http://127.0.0.1:18080/download";
        return true;
    };
    EXPECT_FALSE(RunUpdateCheck(env, true));
    EXPECT_TRUE(prompts.empty());
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(RunUpdateCheck(env, false));
    EXPECT_TRUE(prompts.empty()) << "not \"up to date\": nothing is known";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], kUpdateCheckFailedText);
    EXPECT_EQ(launcher.launches, 0);
}

TEST_F(CheckFixture, UpToDateIsShownOnlyWhenAskedFromTheMenu) {
    // Equal to our own version: at login nothing is shown, and from the menu there is one prompt
    // with updateAvailable false.
    offered = "2.0.112.1810";
    EXPECT_FALSE(RunUpdateCheck(env, true));
    EXPECT_TRUE(prompts.empty());
    EXPECT_FALSE(RunUpdateCheck(env, false));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_FALSE(prompts[0].updateAvailable);
}

}  // namespace
