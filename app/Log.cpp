// Log files: open, rotate at start, and whole-line writes.
#include "app/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/OwnFile.h"

namespace {

constexpr long kRotateSize = 0x100000;  // 1 MiB
const std::string kRule(76, '=');

std::atomic<LogStream*> g_talkLog{nullptr};
std::atomic<LogStream*> g_imLog{nullptr};

std::FILE* OpenPrivateAppend(const std::string& path) {
    // A log from an older run may be readable by others; a log name that leads to another file
    // (a link) is given a file of our own instead of filling that one.
    const int fd = platform::OpenOwnFile(path, O_WRONLY | O_APPEND, 0600);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "ab");
    // The fd is closed here only when fdopen fails; otherwise the FILE owns it and fclose closes
    // both.
    if (!file) {
        ::close(fd);
    }
    return file;
}

bool OpenLog(std::atomic<LogStream*>& slot, const std::string& path) {
    std::FILE* file = OpenPrivateAppend(path);
    if (!file) {
        return false;
    }
    // The new stream goes in before the old one is deleted, so a second open replaces and closes
    // the earlier log.
    delete slot.exchange(new LogStream(file));
    return true;
}

}  // namespace

LogStream::LogStream(std::FILE* file) : file_(file) {}

LogStream::~LogStream() {
    if (file_) {
        std::fclose(file_);
    }
}

void LogStream::WriteRaw(std::string_view text) {
    if (!Enabled() || !file_) {
        return;
    }
    // The lock covers the size check, the emptying and the write, so no other line lands between
    // them.
    std::lock_guard guard(lock_);
    const int fd = ::fileno(file_);
    struct stat st {};
    // Only a regular file is measured. Example: 4,194,300 bytes plus a 10-byte line pass 4 MiB
    // (4,194,304), so the file is emptied; being opened for appending, the note and line then
    // start at offset 0.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size + static_cast<off_t>(text.size()) > kMaxLogBytesPerRun) {
        // A chatty peer or a flood must not fill the disk: the log starts again from empty, as
        // it would at the next start, and says so.
        ::ftruncate(fd, 0);
        static constexpr std::string_view kNote = "[log emptied: it reached its size limit]\n";
        std::fwrite(kNote.data(), 1, kNote.size(), file_);
    }
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
}

LogStream* GetTalkLog() {
    return g_talkLog.load();
}
LogStream* GetImLog() {
    return g_imLog.load();
}

void TruncateLogIfLarge(const std::string& path) {
    // Only a log of ours is emptied: never a file that the name merely leads to.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return;
    }
    struct stat st {};
    // A second hard link or another owner leaves the file alone; at 1,048,576 bytes it is emptied,
    // at 1,048,575 kept.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid() &&
        st.st_size >= kRotateSize) {
        ::ftruncate(fd, 0);
    }
    ::close(fd);
}

bool OpenTalkLog(const std::string& path) {
    return OpenLog(g_talkLog, path);
}
bool OpenImLog(const std::string& path) {
    return OpenLog(g_imLog, path);
}

void CloseLogs() {
    delete g_imLog.exchange(nullptr);
    delete g_talkLog.exchange(nullptr);
}

void LogError(std::string_view tag, std::string_view message) {
    if (LogStream* log = GetTalkLog()) {
        std::string line = "[Error] [";
        line.append(tag).append("] ").append(message).append("\n");
        log->WriteRaw(line);
    }
}

void LogInfo(std::string_view tag, std::string_view message) {
    if (LogStream* log = GetTalkLog()) {
        std::string line = "[";
        line.append(tag).append("] ").append(message).append("\n");
        log->WriteRaw(line);
    }
}

void LogLastError() {
    const int error = errno;
    LogStream* log = GetTalkLog();
    if (!log || error == 0) {
        return;
    }
    char buffer[256];
    // The result is used as a pointer, the GNU form of strerror_r, which may return a fixed string
    // instead of filling buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    log->WriteRaw(std::string(text) + "\n");
}

std::string FormatSipTraceBlock(bool incoming, std::string_view message, const std::tm& localTime) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The message ends at its first NUL byte, and the length printed is that of the cut message.
    const auto zero = message.find('\0');
    if (zero != std::string_view::npos) {
        message = message.substr(0, zero);
    }
    char when[64];
    // The modulo keeps table indexes in range for any tm value, so tm_mon -1 gives "Dec"; tm_year
    // counts from 1900, so 80 prints 1980.
    std::snprintf(when, sizeof when, "%s %s %02d %02d:%02d:%02d %d\n",
                  kDays[((localTime.tm_wday % 7) + 7) % 7], kMonths[((localTime.tm_mon % 12) + 12) % 12],
                  localTime.tm_mday, localTime.tm_hour, localTime.tm_min, localTime.tm_sec,
                  localTime.tm_year + 1900);
    std::string block;
    block.reserve(message.size() + 200);
    block.append(kRule).append("\n");
    // Example: "OUT 123 Wed Jan 02 02:03:55 1980" plus its line feed for a 123-byte message.
    block.append(incoming ? "IN " : "OUT ").append(std::to_string(message.size())).append(" ").append(when);
    block.append(kRule).append("\n");
    block.append(message).append("\n");
    return block;
}

void LogSipMessage(bool incoming, std::string_view message) {
    LogStream* log = GetTalkLog();
    if (!log) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    log->WriteRaw(FormatSipTraceBlock(incoming, message, local));
}

void LogImData(std::string_view text) {
    if (LogStream* log = GetImLog()) {
        std::string line = "[im_data]";
        line.append(text).append("\n");
        log->WriteRaw(line);
    }
}

LogLine::~LogLine() {
    // Pending text is written when the temporary from TalkLog() is destroyed at the end of the
    // statement.
    if (log_ && pending_) {
        log_->WriteRaw(buffer_.str() + "\n");
    }
}

LogLine& LogLine::operator<<(LogErrorPrefixTag) {
    if (log_) {
        buffer_ << "[Error] ";
        pending_ = true;
    }
    return *this;
}

LogLine& LogLine::operator<<(LogEndlTag) {
    if (log_) {
        // Written even with nothing pending, giving an empty line; buffer and flag are cleared so
        // the destructor does not write it again.
        log_->WriteRaw(buffer_.str() + "\n");
        buffer_.str({});
        pending_ = false;
    }
    return *this;
}
