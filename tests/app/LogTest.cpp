// The two logs: line forms, the SIP trace block, rotation at 1 MiB, privacy, and whole lines from
// many threads.
#include "app/Log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/PeerProcess.h"

namespace {

// Opens both logs in a new temporary folder before each test and closes them after, so every test
// starts with empty files.
class Logs : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // `dir` is declared first, so it exists before these paths are built from it.
    std::string talk = dir.File("talk.dat");
    std::string im = dir.File("IM.dat");

    void SetUp() override {
        ASSERT_TRUE(OpenTalkLog(talk));
        ASSERT_TRUE(OpenImLog(im));
    }
    void TearDown() override { CloseLogs(); }
};

TEST_F(Logs, LineForms) {
    // An error line gets "[Error] " before "[function] text"; an info line does not.
    LogError("StartModule()", "bind failed");
    // UTF-8 text is written byte for byte.
    LogInfo("Login()", "登录成功");
    // Each TalkLog() statement becomes one line, ended with a newline when the statement ends.
    // LogErrorPrefix adds the same "[Error] " marker.
    TalkLog() << LogErrorPrefix << "There is an excepion occured while start media!";
    TalkLog() << "Parse update catalog failed.";
    // LogEndl ends a line in the middle of a statement, so this statement gives two lines.
    TalkLog() << "SendDTMF: " << 5 << LogEndl << "second line";
    // LogLastError writes strerror of the current errno. With errno at 0 it writes nothing.
    errno = ENOENT;
    LogLastError();
    errno = 0;
    LogLastError();  // no error: nothing
    // IM data goes only to the IM log, with the "[im_data]" prefix.
    LogImData("<iq/>");
    EXPECT_EQ(testsupport::ReadTextFile(talk),
              "[Error] [StartModule()] bind failed\n"
              "[Login()] 登录成功\n"
              "[Error] There is an excepion occured while start media!\n"
              "Parse update catalog failed.\n"
              "SendDTMF: 5\n"
              "second line\n" +
                  std::string(std::strerror(ENOENT)) + "\n");
    EXPECT_EQ(testsupport::ReadTextFile(im), "[im_data]<iq/>\n");
}

TEST_F(Logs, SipTraceBlock) {
    // A fixed time that formats as "Wed Jan 02 02:03:55 1980": the year counts from 1900, the
    // month from 0, and weekday 3 is Wednesday. The stamp is 24 characters.
    std::tm when{};
    when.tm_year = 80;
    when.tm_mon = 0;
    when.tm_mday = 2;
    when.tm_wday = 3;
    when.tm_hour = 2;
    when.tm_min = 3;
    when.tm_sec = 55;
    const std::string rule(76, '=');
    const std::string message = "REGISTER sip:10.0.0.1 SIP/2.0\r\nCSeq: 1 REGISTER\r\n\r\n";
    // `false` gives "OUT", and the number is the message's byte count. The header sits between two
    // rules of 76 '=', and the message is followed by one more newline.
    EXPECT_EQ(FormatSipTraceBlock(false, message, when), rule + "\nOUT " + std::to_string(message.size()) +
                                                             " Wed Jan 02 02:03:55 1980\n" + rule + "\n" +
                                                             message + "\n");
    // An empty incoming message gives length 0 and an empty body line.
    EXPECT_EQ(FormatSipTraceBlock(true, "", when),
              rule + "\nIN 0 Wed Jan 02 02:03:55 1980\n" + rule + "\n\n");
    // The length counts up to the first zero byte, as does the text.
    EXPECT_EQ(FormatSipTraceBlock(true, std::string("ab\0cd", 5), when),
              rule + "\nIN 2 Wed Jan 02 02:03:55 1980\n" + rule + "\nab\n");

    // Uses the current time, so the regex accepts any date in the stamp's form. 18 is the byte
    // length of "SIP/2.0 200 OK\r\n\r\n".
    LogSipMessage(true, "SIP/2.0 200 OK\r\n\r\n");
    const std::regex block(
        "={76}\nIN 18 [A-Z][a-z]{2} [A-Z][a-z]{2} \\d{2} \\d{2}:\\d{2}:\\d{2} \\d{4}\n={76}\n"
        "SIP/2.0 200 OK\r\n\r\n\n");
    EXPECT_TRUE(std::regex_match(testsupport::ReadTextFile(talk), block)) << testsupport::ReadTextFile(talk);
}

// 8 threads each write 400 lines, rotating through four kinds of line. Every line is parsed back,
// and each (thread, number) pair must appear once: a mixed line fails to parse, and a lost one
// shortens the total.
TEST_F(Logs, LinesFromManyThreadsNeverMix) {
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                switch (i % 4) {
                    case 0:
                        LogInfo("T" + std::to_string(t) + "()", "line " + std::to_string(i));
                        break;
                    case 1:
                        LogError("T" + std::to_string(t) + "()", "line " + std::to_string(i));
                        break;
                    case 2:
                        // Built from several << pieces, so a line that comes out whole shows that
                        // one statement's pieces stay together.
                        TalkLog() << "[T" << t << "()] "
                                  << "line " << i;
                        break;
                    default:
                        LogSipMessage(true, "T" + std::to_string(t) + " line " + std::to_string(i));
                        break;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::istringstream in(testsupport::ReadTextFile(talk));
    const std::regex plain(R"((\[Error\] )?\[T(\d)\(\)\] line (\d+))");
    // ".{24}" is the timestamp's fixed width.
    const std::regex header(R"(IN \d+ .{24})");
    const std::regex body(R"(T(\d) line (\d+))");
    std::set<std::pair<int, int>> seen;
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        int thread = 0;
        int number = 0;
        // A rule starts a SIP block of four lines: rule, header, rule, body. The body takes the
        // number and the thread.
        if (line == std::string(76, '=')) {
            std::string head, rule, text;
            ASSERT_TRUE(std::getline(in, head) && std::getline(in, rule) && std::getline(in, text));
            ASSERT_TRUE(std::regex_match(head, header)) << head;
            ASSERT_EQ(rule, std::string(76, '='));
            ASSERT_TRUE(std::regex_match(text, m, body)) << text;
            thread = std::stoi(m[1]);
            number = std::stoi(m[2]);
        } else {
            // One pattern covers the info, error and stream lines. Group 1 is the optional error
            // marker, so the numbers are groups 2 and 3.
            ASSERT_TRUE(std::regex_match(line, m, plain)) << line;
            thread = std::stoi(m[2]);
            number = std::stoi(m[3]);
        }
        EXPECT_TRUE(seen.insert({thread, number}).second) << line;
    }
    // 8 times 400 is 3200 distinct pairs, so no line was lost.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

// A file of exactly 1048576 bytes is emptied, one of 1048575 is kept, and a missing file is not
// created.
TEST(LogFiles, RotationAtExactlyOneMebibyte) {
    testsupport::TempDir dir;
    const std::string full = dir.File("full.dat");
    const std::string almost = dir.File("almost.dat");
    testsupport::WriteTextFile(full, std::string(1048576, 'x'));
    testsupport::WriteTextFile(almost, std::string(1048575, 'x'));
    TruncateLogIfLarge(full);
    TruncateLogIfLarge(almost);
    TruncateLogIfLarge(dir.File("missing.dat"));
    struct stat st {};
    ASSERT_EQ(::stat(full.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    ASSERT_EQ(::stat(almost.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1048575);
    EXPECT_NE(::stat(dir.File("missing.dat").c_str(), &st), 0);

    // The kept log is appended to.
    ASSERT_TRUE(OpenTalkLog(almost));
    LogInfo("a()", "b");
    CloseLogs();
    ASSERT_EQ(::stat(almost.c_str(), &st), 0);
    // "[a()] b\n" is 8 bytes, appended after the kept 1048575.
    EXPECT_EQ(st.st_size, 1048575 + 8);
}

// A flood (a chatty XMPP peer, an INVITE flood in the SIP trace) cannot grow a log without end
// during a run: a write that would pass the limit empties the file first and says so.
TEST_F(Logs, ALogNeverGrowsPastItsLimitDuringARun) {
    // Each call writes "[im_data]" (9 bytes), 1000 bytes and a newline, 1010 in all. So `written`
    // tracks the bytes sent, and the loop goes 100000 bytes past the limit.
    const std::string line(1000, 'm');
    for (long written = 0; written < kMaxLogBytesPerRun + 100000; written += 1010) {
        LogImData(line);
    }
    LogImData("last");
    struct stat st {};
    ASSERT_EQ(::stat(im.c_str(), &st), 0);
    // The file never holds more than the limit, even though more than that was written.
    EXPECT_LE(st.st_size, kMaxLogBytesPerRun);
    const std::string text = testsupport::ReadTextFile(im);
    // rfind at position 0 checks that the file begins with the notice left by the last emptying.
    EXPECT_EQ(text.rfind("[log emptied: it reached its size limit]\n", 0), 0u);
    // The last 14 bytes are "[im_data]last\n" (9 + 4 + 1), so the final line came after the
    // emptying.
    EXPECT_EQ(text.substr(text.size() - 14), "[im_data]last\n");
}

TEST(LogFiles, LogsArePrivateAndAMissingLogWritesNothing) {
    testsupport::TempDir dir;
    const std::string talk = dir.File("talk.dat");
    // A kept 0644 log and a newly created IM log both end up 0600 once opened.
    testsupport::WriteTextFile(talk, "old\n");
    ::chmod(talk.c_str(), 0644);
    ASSERT_TRUE(OpenTalkLog(talk));
    ASSERT_TRUE(OpenImLog(dir.File("IM.dat")));
    struct stat st {};
    ASSERT_EQ(::stat(talk.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir.File("IM.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    CloseLogs();

    // With the logs closed and the IM log's folder missing, opening fails and no log is open.
    // Every writer then drops its text silently, and the old file stays as it was.
    EXPECT_FALSE(OpenImLog(dir.File("no/such/folder/IM.dat")));
    EXPECT_EQ(GetImLog(), nullptr);
    LogImData("dropped");
    LogInfo("x()", "dropped");
    TalkLog() << "dropped";
    EXPECT_EQ(testsupport::ReadTextFile(talk), "old\n");
}

}  // namespace
