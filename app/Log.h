// The two plain-text logs, "talk.dat" (application, SIP, media) and "IM.dat" (XMPP library).
//
// Any thread may write. A line (or a SIP trace block) is built first and written whole under the
// log's own lock, so lines of different threads never mix. Every line is flushed at once.
// Text is written as given (UTF-8); lines end with a single line feed.
//
//   LogError("StartModule()", "bind failed");      ->  [Error] [StartModule()] bind failed
//   LogInfo("Login()", "ok");                      ->  [Login()] ok
//   TalkLog() << LogErrorPrefix << "text " << 42;  ->  [Error] text 42   (written at the end of the
//   statement)
#pragma once

#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

// An output stream over an open C file; owns the file. Writes are whole lines under a lock.
class LogStream {
public:
    explicit LogStream(std::FILE* file);
    ~LogStream();
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;

    // Writes the text as it is and flushes; nothing while output is disabled.
    void WriteRaw(std::string_view text);
    bool Enabled() const { return (outputMask_ & 2) != 0; }

private:
    std::mutex lock_;
    std::FILE* file_;
    int outputMask_ = 2;
};

// The most a log file grows to during a run; a write that would pass it empties the file first.
inline constexpr long kMaxLogBytesPerRun = 4L << 20;

// The process-wide logs; null while not open. Opened once at start-up, closed at exit.
LogStream* GetTalkLog();
LogStream* GetImLog();

// Empties the file when it has reached 1 MiB (1,048,576 bytes); a missing file is left missing.
void TruncateLogIfLarge(const std::string& path);
// Opens the file for appending (private to the user) and makes it the talk / IM log.
// False when it cannot be opened; the log then stays null and writes to it do nothing.
bool OpenTalkLog(const std::string& path);
bool OpenImLog(const std::string& path);
// Closes both logs (the IM log first), as the application object does at exit, when no other
// thread writes any more.
void CloseLogs();

void LogError(std::string_view tag, std::string_view message);
void LogInfo(std::string_view tag, std::string_view message);
// The system's text for the calling thread's errno, then a line feed; nothing for errno 0.
void LogLastError();
// The SIP trace block: a rule of 76 "=", "IN "/"OUT " + length + " " + asctime(local time),
// the rule again, then the message and a line feed.
void LogSipMessage(bool incoming, std::string_view message);
// The text of a SIP trace block for the given local time. The time has the C library's asctime
// form with a two-digit day ("Wed Jan 02 02:03:55 1980") and its own line feed.
std::string FormatSipTraceBlock(bool incoming, std::string_view message, const std::tm& localTime);
// One line of the XMPP library's log: "[im_data]" + text.
void LogImData(std::string_view text);

// Manipulators for free-text lines.
struct LogErrorPrefixTag {};
inline constexpr LogErrorPrefixTag LogErrorPrefix{};
struct LogEndlTag {};
inline constexpr LogEndlTag LogEndl{};

// A free-text line of the talk log, written whole when the statement ends (or at LogEndl).
class LogLine {
public:
    explicit LogLine(LogStream* log) : log_(log) {}
    ~LogLine();
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;

    template <typename T>
    LogLine& operator<<(const T& value) {
        if (log_) {
            buffer_ << value;
            pending_ = true;
        }
        return *this;
    }
    LogLine& operator<<(LogErrorPrefixTag);
    LogLine& operator<<(LogEndlTag);

private:
    LogStream* log_;
    std::ostringstream buffer_;
    bool pending_ = false;
};

inline LogLine TalkLog() {
    return LogLine(GetTalkLog());
}
