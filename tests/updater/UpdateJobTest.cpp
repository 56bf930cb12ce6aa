// The download worker against a scripted fetcher: progress values, retries, refusals, cancel.
#include "updater/UpdateJob.h"

#include "updater/DownloadFolder.h"
#include "updater/InstallRecord.h"
#include "updater/ProgramFolder.h"
#include "updater/UpdaterTexts.h"

#include "UpdaterTestSupport.h"
#include "tests/support/PeerProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <openssl/evp.h>
#include <filesystem>
#include <map>

namespace updater {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testsupport::WriteTextFile;

// One scripted answer of the server for a URL.
struct Reply {
    // A reply defaults to a complete body with status 200.
    FetchResult::Kind kind = FetchResult::Kind::ok;
    std::string body;
    long status = 200;
};

// Fetcher that never touches the network: it looks up the URL's script, logs the request, and
// feeds the body to the sink.
class ScriptedFetcher : public Fetcher {
public:
    std::map<std::string, std::vector<Reply>> replies;  // consumed in order; the last one repeats
    std::vector<std::string> requested;
    std::function<void()> duringTransfer;

    FetchResult Fetch(const std::string& url, FetchSink& sink, const std::atomic<bool>& cancel) override {
        requested.push_back(url);
        // at() throws for a URL with no script, so an unplanned request fails the test loudly.
        std::vector<Reply>& queue = replies.at(url);
        Reply reply = queue.front();
        // The last reply is never removed, so it answers every later request for that URL.
        if (queue.size() > 1)
            queue.erase(queue.begin());
        FetchResult result;
        result.status = reply.status;
        // A status failure returns before any byte reaches the sink.
        if (reply.kind == FetchResult::Kind::httpStatus) {
            result.kind = reply.kind;
            return result;
        }
        // Hand the body over in 100 KiB pieces, as a network would.
        for (std::size_t at = 0; at < reply.body.size(); at += 100 * 1024) {
            // The hook runs before the cancel check, so a hook that sets the flag stops this very
            // piece.
            if (duringTransfer)
                duringTransfer();
            if (cancel.load()) {
                result.kind = FetchResult::Kind::cancelled;
                return result;
            }
            result.bodyStarted = true;
            const std::size_t size = std::min<std::size_t>(100 * 1024, reply.body.size() - at);
            // A sink that refuses a write ends the fetch as aborted, with no further pieces.
            if (!sink.Write(reply.body.data() + at, size)) {
                result.kind = FetchResult::Kind::aborted;
                return result;
            }
        }
        // A body shorter than the plan still comes back with its scripted kind, such as ok. It is
        // up to the worker to notice the length.
        result.kind = reply.kind;
        return result;
    }
};

// Records every label text and bar value the worker sends, and answers retry questions from a
// queue while counting them.
class RecordingView : public UpdateView {
public:
    std::vector<std::string> texts;
    std::vector<int> bars;
    std::vector<bool> retryAnswers;  // consumed in order; No when they run out
    int retryQuestions = 0;

    void Progress(std::uint64_t receivedKiB, std::uint64_t totalKiB, const std::string& status) override {
        // The raw numbers are formatted with FormatProgressText, so expectations are written as
        // the displayed strings.
        texts.push_back(FormatProgressText(receivedKiB, totalKiB, status));
    }
    void SetProgressBar(int percent) override { bars.push_back(percent); }
    bool AskRetry() override {
        ++retryQuestions;
        if (retryAnswers.empty())
            return false;
        bool yes = retryAnswers.front();
        retryAnswers.erase(retryAnswers.begin());
        return yes;
    }
};

class UpdateJobTest : public ::testing::Test {
protected:
    // Each test starts from a program folder holding an old quillo and an old mendfast, plus a
    // real download folder. MakeDownloadFolder returns empty on failure.
    void SetUp() override {
        plan_.programFolder = dir_.path() + "/program";
        fs::create_directories(plan_.programFolder);
        plan_.downloadFolder = MakeDownloadFolder(dir_.path());
        ASSERT_FALSE(plan_.downloadFolder.empty());
        ASSERT_TRUE(WriteTextFile(plan_.programFolder + "/quillo", "old quillo"));
        ASSERT_TRUE(WriteTextFile(plan_.programFolder + "/mendfast", "old updater"));
    }

    // Adds a file to the plan and lets the server answer it with its true bytes.
    void AddFile(const std::string& name, const std::string& bytes) {
        UpdateFile file;
        file.name = name;
        // The URL only keys the fetcher's script. The fetcher makes no connection, so the port is
        // never reached.
        file.url = "http://127.0.0.1:1/r/" + name;
        file.localPath = plan_.downloadFolder + "/" + name;
        file.size = bytes.size();
        unsigned int length = 0;
        // Plan size and SHA-256 come from the true bytes, so a body of other bytes or another
        // length fails verification.
        EVP_Digest(bytes.data(), bytes.size(), file.sha256.data(), &length, EVP_sha256(), nullptr);
        plan_.files.push_back(file);
        // Assigning replaces any earlier script for this URL with a single repeating good reply.
        fetcher_.replies[file.url] = {Reply{FetchResult::Kind::ok, bytes}};
    }
    std::vector<Reply>& Replies(const std::string& name) {
        return fetcher_.replies.at("http://127.0.0.1:1/r/" + name);
    }
    JobResult Run() { return RunUpdateJob(plan_, fetcher_, view_, cancel_); }
    std::vector<std::pair<std::string, std::string>> Program() const {
        return updatertest::Snapshot(plan_.programFolder);
    }

    testsupport::TempDir dir_;
    UpdatePlan plan_;
    ScriptedFetcher fetcher_;
    RecordingView view_;
    std::atomic<bool> cancel_{false};
};

TEST_F(UpdateJobTest, ThreeFilesMoveTheBarAndInstallTheUpdaterUnderItsHandBackName) {
    const std::string big(300 * 1024, 'q');
    AddFile("quillo", big);
    AddFile("data.txt", "new data");
    AddFile("Mendfast", "new updater");

    JobResult result = Run();
    ASSERT_EQ(result.kind, JobResult::Kind::installed) << result.reason;
    // 33 and 66 after the first two of three files, 90 after the last (capped by
    // FileProgressPercent), then 95.
    EXPECT_THAT(view_.bars, ElementsAre(33, 66, 90, 95));
    // The 300 KiB file reports KiB counts per 100 KiB piece. The two small files show only their
    // status line, and then the installing text appears.
    EXPECT_THAT(view_.texts, ElementsAre(" 0k/300k", " 200k/300k", " 300k/300k", "正在下载更新文件: data.txt",
                                         "正在下载更新文件: Mendfast", texts::kInstalling));
    // "Mendfast" lands under the hand-back name mendFast.ex.bak while the running mendfast stays
    // old. data.txt and quillo are replaced.
    EXPECT_EQ(Program(), (std::vector<std::pair<std::string, std::string>>{{"data.txt", "new data"},
                                                                           {"mendFast.ex.bak", "new updater"},
                                                                           {"mendfast", "old updater"},
                                                                           {"quillo", big}}));
}

TEST_F(UpdateJobTest, NetworkFaultsAskToRetryAndYesDownloadsAgain) {
    AddFile("quillo", "new quillo");
    // Refused connection (resent once without asking), then 503, then a short body, then whole.
    Replies("quillo") = {Reply{FetchResult::Kind::transport, ""}, Reply{FetchResult::Kind::transport, ""},
                         Reply{FetchResult::Kind::httpStatus, "", 503}, Reply{FetchResult::Kind::ok, "new"},
                         Reply{FetchResult::Kind::ok, "new quillo"}};
    view_.retryAnswers = {true, true, true};
    JobResult result = Run();
    ASSERT_EQ(result.kind, JobResult::Kind::installed) << result.reason;
    // Trace: the first refusal is resent without a question, the second refusal, the 503 and the
    // short "new" each ask once (three Yes), and the fifth request succeeds, so five requests in
    // all.
    EXPECT_EQ(view_.retryQuestions, 3);
    EXPECT_EQ(fetcher_.requested.size(), 5u);
    // Index 1 is the quillo entry, next to the old mendfast.
    EXPECT_EQ(Program()[1], (std::pair<std::string, std::string>{"quillo", "new quillo"}));
}

TEST_F(UpdateJobTest, EveryRefusalLeavesTheProgramFolderUntouched) {
    struct Case {
        const char* label;
        Reply reply;
        int questions;
        const char* reason;
    } cases[] = {
        {"answer No after a short body", {FetchResult::Kind::ok, "new"}, 1, texts::kDownloadFailed},
        {"answer No after a 404", {FetchResult::Kind::httpStatus, "", 404}, 1, texts::kDownloadFailed},
        {"same size, other bytes", {FetchResult::Kind::ok, "NEW QUILLO"}, 0, texts::kVerifyFailed},
        {"longer than announced", {FetchResult::Kind::ok, "new quillo and more"}, 0, texts::kVerifyFailed},
        {"sent from https to http", {FetchResult::Kind::refused, ""}, 0, texts::kInsecureRedirect},
    };
    // data.txt comes first and downloads fine, so an unchanged folder shows that nothing is
    // installed when a later file fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        plan_.files.clear();
        // Drops the previous case's texts, bars and question count.
        view_ = RecordingView{};
        AddFile("data.txt", "new data");
        AddFile("quillo", "new quillo");
        // A single scripted reply repeats, so each retry meets the same fault. No answers are
        // queued, so any question is answered No.
        Replies("quillo") = {c.reply};
        const auto before = Program();
        JobResult result = Run();
        EXPECT_EQ(result.kind, JobResult::Kind::failed);
        EXPECT_THAT(result.reason, ::testing::StartsWith(c.reason));
        EXPECT_THAT(result.reason, ::testing::HasSubstr("quillo"));
        EXPECT_EQ(view_.retryQuestions, c.questions);
        EXPECT_EQ(Program(), before);
    }
}

// A failed install says what the program folder holds now: the old files are said to be restored
// only when they are.
TEST_F(UpdateJobTest, AFailedInstallSaysWhatTheFolderHolds) {
    // Copied out so the case lambdas can use it after the loop recreates the folder.
    const std::string program = plan_.programFolder;
    struct Case {
        const char* label;
        std::function<void()> arrange;
        CommitProbe probe;
        const char* reason;
    } cases[] = {
        {"the record of an earlier update is in the folder",
         [&] { ASSERT_TRUE(WriteTextFile(program + "/" + kInstallRecordName, "mendfast commit 1\n")); },
         {},
         texts::kInstallBlocked},
        {"a release file named like the updater's own files",
         [&] { AddFile(std::string(kHandBackPrefix) + "Ab12Cd", "x"); },
         {},
         texts::kInstallFailedUntouched},
        {"a target that is a pipe cannot be kept",
         [&] { ASSERT_EQ(::mkfifo((program + "/data.txt").c_str(), 0600), 0); },
         {},
         texts::kInstallFailedUntouched},
        {"a rename and its roll-back fail: the next start settles the folder", [] {},
         [&](CommitMoment moment, std::size_t renamed) {
             if (moment == CommitMoment::renamed && renamed == 1) {
                 // The second target turns into a folder that neither file can replace.
                 fs::remove(program + "/quillo");
                 fs::create_directories(program + "/quillo/inside");
             }
             return true;
         },
         texts::kInstallUnfinished},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Rebuilt for each case, since an earlier case may leave a record, a pipe or a folder
        // behind.
        fs::remove_all(program);
        fs::create_directories(program);
        ASSERT_TRUE(WriteTextFile(program + "/quillo", "old quillo"));
        plan_.files.clear();
        AddFile("data.txt", "new data");
        AddFile("quillo", "new quillo");
        c.arrange();
        // Empty for the first three cases, which fail before any probe is needed.
        plan_.commitProbe = c.probe;
        const JobResult result = Run();
        EXPECT_EQ(result.kind, JobResult::Kind::failed);
        EXPECT_THAT(result.reason, ::testing::StartsWith(c.reason));
        // Each failure reports one of its specific texts and never the generic install-failed
        // text.
        EXPECT_THAT(result.reason, ::testing::Not(::testing::HasSubstr(texts::kInstallFailed)));
    }
}

// The hook counts pieces across files: data.txt is piece 1, and quillo's first two pieces are 2
// and 3. Cancel is set on the third, after one 100 KiB piece of quillo has been written.
TEST_F(UpdateJobTest, CancelDuringDownloadInstallsNothing) {
    AddFile("data.txt", "new data");
    AddFile("quillo", std::string(400 * 1024, 'q'));
    int pieces = 0;
    fetcher_.duringTransfer = [&] {
        if (++pieces == 3)
            cancel_ = true;
    };
    const auto before = Program();
    EXPECT_EQ(Run().kind, JobResult::Kind::cancelled);
    // A cancelled fetch never asks to retry.
    EXPECT_EQ(view_.retryQuestions, 0);
    EXPECT_EQ(Program(), before);
}

// An update killed in the middle of a file leaves a folder whose every file its mark names, so
// the next update alone can tell all of it is ours and remove it.
TEST_F(UpdateJobTest, AFolderLeftInTheMiddleOfADownloadIsKnownAsOurs) {
    AddFile("data.txt", "new data");
    AddFile("quillo", std::string(400 * 1024, 'q'));
    bool removed = false;
    int pieces = 0;
    fetcher_.duringTransfer = [&] {
        if (++pieces == 3) {
            // One 100 KiB piece of quillo is already on disk when the folder is removed.
            EXPECT_GT(fs::file_size(plan_.downloadFolder + "/quillo"), 0u);
            // Succeeds even with a partial file inside, because the file was recorded in the mark
            // before it was written.
            removed = RemoveDownloadFolder(plan_.downloadFolder);
            cancel_ = true;
        }
    };
    EXPECT_EQ(Run().kind, JobResult::Kind::cancelled);
    EXPECT_TRUE(removed);
    EXPECT_FALSE(fs::exists(plan_.downloadFolder));
}

// Bar values are file counts scaled to 100 but capped at 90 for the last file, so 1/1 gives 90
// while 1/2 gives 50. Without a total the text is the status alone. Large KiB counts print with
// six significant digits, as 1.04858e+06.
TEST(UpdateProgress, BarAndTextValues) {
    EXPECT_EQ(FileProgressPercent(1, 3), 33);
    EXPECT_EQ(FileProgressPercent(2, 3), 66);
    EXPECT_EQ(FileProgressPercent(3, 3), 90);
    EXPECT_EQ(FileProgressPercent(1, 1), 90);
    EXPECT_EQ(FileProgressPercent(1, 2), 50);
    EXPECT_EQ(FormatProgressText(256, 1024, "ignored"), " 256k/1024k");
    EXPECT_EQ(FormatProgressText(0, 0, "状态"), "状态");
    EXPECT_EQ(FormatProgressText(1048576, 2097152, ""), " 1.04858e+06k/2.09715e+06k");
}

// Only "mendfast" in any letter case maps to the hand-back name. A suffix or prefix keeps the name
// as it is.
TEST(UpdateTargets, OnlyTheExactUpdaterNameIsTheUpdaterImage) {
    EXPECT_EQ(InstallTarget("/p", "mendfast"), "/p/mendFast.ex.bak");
    EXPECT_EQ(InstallTarget("/p", "MendFast"), "/p/mendFast.ex.bak");
    EXPECT_EQ(InstallTarget("/p", "mendfast.old"), "/p/mendfast.old");
    EXPECT_EQ(InstallTarget("/p", "xmendfast"), "/p/xmendfast");
    EXPECT_EQ(InstallTarget("/p", "quillo"), "/p/quillo");
}

}  // namespace
}  // namespace updater
