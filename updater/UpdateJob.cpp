// Downloading, verifying and installing a release.
#include "updater/UpdateJob.h"

#include "platform/WriteAll.h"
#include "updater/DownloadFolder.h"
#include "updater/ProgramFolder.h"
#include "updater/ReleaseCatalog.h"
#include "updater/Sha256.h"
#include "updater/UpdaterTexts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>

namespace updater {
namespace {

// Progress is reported each time the byte count crosses a 128 KiB boundary. Example: 100 KiB
// received, then a 60 KiB chunk makes 160 KiB; 160/128 is 1 against 100/128 being 0, so it
// reports.
constexpr std::uint64_t kProgressStep = 128 * 1024;

// Writes the body to a new file while hashing and counting it; refuses bytes beyond the size the
// catalog announced.
class VerifyingFileSink : public FetchSink {
public:
    VerifyingFileSink(const UpdateFile& file, UpdateView& view) : file_(file), view_(view) {
        // O_TRUNC empties what an earlier attempt left, and O_NOFOLLOW refuses a symbolic link at
        // the path. An open failure lands in error_, which DownloadOnce checks before fetching
        // anything.
        fd_ = ::open(file.localPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            error_ = std::string("create: ") + std::strerror(errno);
        }
    }
    ~VerifyingFileSink() override {
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool Write(const char* data, std::size_t size) override {
        if (fd_ < 0)
            return false;
        // Comparing against the remaining room cannot overflow, and received_ never passes
        // file_.size, so the subtraction cannot wrap. Example: size 1000, 900 received, a 200-byte
        // chunk is refused.
        if (size > file_.size - received_) {
            tooLong_ = true;
            return false;
        }
        if (!platform::WriteAll(fd_, std::string_view(data, size))) {
            error_ = std::string("write: ") + std::strerror(errno);
            return false;
        }
        // Only bytes that reached the file are hashed, so the digest covers exactly what is on
        // disk.
        digest_.Update(std::string_view(data, size));
        const std::uint64_t before = received_;
        received_ += size;
        if (received_ / kProgressStep != before / kProgressStep) {
            view_.Progress(received_ >> 10, file_.size >> 10, texts::kDownloadingPrefix + file_.name);
        }
        return true;
    }

    bool Close() {
        // fsync before close puts the verified bytes on disk before installing. fd_ becomes -1
        // either way, so the destructor never closes it again.
        bool ok = fd_ >= 0 && ::fsync(fd_) == 0 && ::close(fd_) == 0;
        fd_ = -1;
        return ok;
    }

    bool TooLong() const { return tooLong_; }
    std::uint64_t Received() const { return received_; }
    const std::string& Error() const { return error_; }
    // Finalises the hash, so it is called once, after the last write.
    bool DigestMatches() { return digest_.Digest() == file_.sha256; }

private:
    const UpdateFile& file_;
    UpdateView& view_;
    int fd_ = -1;
    std::uint64_t received_ = 0;
    bool tooLong_ = false;
    std::string error_;
    Sha256 digest_;
};

// retryable is a network fault the user may retry; refused ends the whole job.
enum class Attempt { verified, retryable, refused, cancelled };

struct AttemptResult {
    // Unless a branch changes them, an attempt is retryable, and a later refusal reads as failed
    // verification.
    Attempt kind = Attempt::retryable;
    bool bodyStarted = false;
    const char* text = texts::kVerifyFailed;  // for refused
    std::string detail;
};

AttemptResult DownloadOnce(const UpdateFile& file, Fetcher& fetcher, UpdateView& view,
                           const std::atomic<bool>& cancel) {
    AttemptResult result;
    VerifyingFileSink sink(file, view);
    if (!sink.Error().empty()) {
        result.kind = Attempt::refused;
        result.text = texts::kDownloadFailed;
        result.detail = sink.Error();
        return result;
    }
    FetchResult fetched = fetcher.Fetch(file.url, sink, cancel);
    result.bodyStarted = fetched.bodyStarted;
    // Closed before the outcome is judged, so the file is synced and closed on every path, cancel
    // included.
    const bool closed = sink.Close();
    // Cancel comes first, so a user's stop is never reported as a failure. The size overrun is
    // checked before the fetch's own kind, so an oversized body is reported as a size problem
    // whatever kind the fetch returned.
    if (fetched.kind == FetchResult::Kind::cancelled || cancel.load()) {
        result.kind = Attempt::cancelled;
    } else if (sink.TooLong()) {
        result.kind = Attempt::refused;
        result.detail = "larger than the catalog says";
    } else if (fetched.kind == FetchResult::Kind::refused) {
        result.kind = Attempt::refused;
        result.text = texts::kInsecureRedirect;
        result.detail = fetched.error;
    } else if (fetched.kind == FetchResult::Kind::aborted || !closed) {
        result.kind = Attempt::refused;
        result.text = texts::kDownloadFailed;
        result.detail = sink.Error().empty() ? std::string("cannot write the downloaded file") : sink.Error();
    } else if (fetched.kind != FetchResult::Kind::ok) {
        result.detail = fetched.error;
    } else if (sink.Received() != file.size) {
        result.detail =
            "short body: " + std::to_string(sink.Received()) + " of " + std::to_string(file.size) + " bytes";
    } else if (!sink.DigestMatches()) {
        result.kind = Attempt::refused;
        result.detail = "SHA-256 differs";
    } else {
        result.kind = Attempt::verified;
    }
    return result;
}

mode_t ModeFor(const std::string& programFolder, const UpdateFile& file, const std::string& target) {
    struct stat info {};
    // An existing target keeps its bits; masking with 07777 drops the file type and keeps the
    // permission, setuid, setgid and sticky bits.
    if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        return info.st_mode & 07777;
    }
    if (IsUpdaterImage(file.name)) {
        const std::string current = programFolder + "/" + kUpdaterName;
        // A new updater image copies the running updater's bits, or 0755 if that cannot be read;
        // any other new file gets 0644.
        return ::stat(current.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0755;
    }
    return 0644;
}

JobResult Failed(const char* text, const std::string& name, const std::string& detail) {
    JobResult result;
    result.kind = JobResult::Kind::failed;
    // The detail is appended in brackets only when it is non-empty.
    result.reason = std::string(text) + name + (detail.empty() ? "" : "（" + detail + "）");
    return result;
}

// Says what the folder holds now: the old files only when they are back.
const char* InstallFailureText(InstallResult::Left left) {
    switch (left) {
        case InstallResult::Left::untouched:
            return texts::kInstallFailedUntouched;
        case InstallResult::Left::restored:
            return texts::kInstallFailed;
        case InstallResult::Left::unsettled:
            return texts::kInstallUnfinished;
        case InstallResult::Left::blocked:
            return texts::kInstallBlocked;
    }
    // Reached only for a value outside the listed enumerators.
    return texts::kInstallUnfinished;
}

JobResult Cancelled() {
    JobResult result;
    result.kind = JobResult::Kind::cancelled;
    return result;
}

}  // namespace

int FileProgressPercent(std::size_t done, std::size_t count) {
    // Example: with 3 files, done 1 gives 33 and done 3 gives 100, which is held at 90; no files
    // at all also gives 90.
    if (count == 0)
        return 90;
    int percent = static_cast<int>(done * 100 / count);
    return percent >= 100 ? 90 : percent;
}

std::string FormatProgressText(std::uint64_t receivedKiB, std::uint64_t totalKiB, const std::string& status) {
    if (totalKiB == 0) {
        return status;
    }
    std::ostringstream text;
    // Each number prints in default stream form (1536 becomes "1536"), and the status text is not
    // shown.
    text << ' ' << static_cast<double>(receivedKiB) << "k/" << static_cast<double>(totalKiB) << 'k';
    return text.str();
}

std::string InstallTarget(const std::string& programFolder, const std::string& name) {
    // The updater's own image goes in under kUpdaterImageName instead of its catalog name.
    return programFolder + "/" + (IsUpdaterImage(name) ? std::string(kUpdaterImageName) : name);
}

JobResult RunUpdateJob(const UpdatePlan& plan, Fetcher& fetcher, UpdateView& view,
                       const std::atomic<bool>& cancel) {
    const std::size_t count = plan.files.size();
    for (std::size_t i = 0; i < count; ++i) {
        const UpdateFile& file = plan.files[i];
        // Recorded first: the start of a later update removes only files the folder's mark names.
        if (!RecordDownload(plan.downloadFolder, file.name)) {
            return Failed(texts::kDownloadFailed, file.name, "cannot record it in the download folder");
        }
        // One automatic resend per file; it is not reset after the user chooses to retry.
        bool resent = false;
        for (;;) {
            if (cancel.load())
                return Cancelled();
            // Each attempt restarts the label at zero received.
            view.Progress(0, file.size >> 10, texts::kDownloadingPrefix + file.name);
            AttemptResult attempt = DownloadOnce(file, fetcher, view, cancel);
            if (attempt.kind == Attempt::verified)
                break;
            ::unlink(file.localPath.c_str());
            if (attempt.kind == Attempt::cancelled)
                return Cancelled();
            if (attempt.kind == Attempt::refused) {
                return Failed(attempt.text, file.name, attempt.detail);
            }
            // A request that got no reply at all is sent once more before the user is asked.
            if (!resent && !attempt.bodyStarted) {
                resent = true;
                continue;
            }
            // Checked again so that a cancel during the failed attempt does not bring up the retry
            // question.
            if (cancel.load())
                return Cancelled();
            if (!view.AskRetry()) {
                return Failed(texts::kDownloadFailed, file.name, attempt.detail);
            }
        }
        view.SetProgressBar(FileProgressPercent(i + 1, count));
    }

    // A total of 0 makes the label show the installing text instead of counts.
    view.Progress(0, 0, texts::kInstalling);
    view.SetProgressBar(95);
    std::vector<InstallItem> items;
    for (const UpdateFile& file : plan.files) {
        const std::string target = InstallTarget(plan.programFolder, file.name);
        // The mode is read from the target before installing, so a replaced file keeps its
        // permissions.
        items.push_back({file.localPath, target, ModeFor(plan.programFolder, file, target)});
    }
    // Reached only once every file is verified; nothing in the program folder changes before this
    // call.
    InstallResult installed = InstallAtomically(items, cancel, plan.commitProbe);
    switch (installed.kind) {
        case InstallResult::Kind::installed: {
            JobResult result;
            result.kind = JobResult::Kind::installed;
            return result;
        }
        case InstallResult::Kind::cancelled:
            return Cancelled();
        case InstallResult::Kind::failed:
        case InstallResult::Kind::stopped:
            break;
    }
    // Keeps the part after the last '/'; with no slash, npos + 1 wraps to 0 and the whole string
    // stays.
    std::string name = installed.failedTarget.substr(installed.failedTarget.rfind('/') + 1);
    return Failed(InstallFailureText(installed.left), name, installed.error);
}

}  // namespace updater
