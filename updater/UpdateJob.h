// The download worker: fetches every release file into the download folder, checks its size and
// SHA-256, then installs them all at once over the program folder.
//
//   downloading file i ──ok──> file i+1 ... ──all verified──> installing ──> installed
//        │ network fault: resend once, then ask "retry?" (Yes: same file again; No: failed)
//        │ size/digest mismatch, file not writable, redirect from https to http: failed
//        └ cancel: cancelled                          installing: failed or cancelled roll back
#pragma once

#include "updater/Fetcher.h"
#include "updater/Installer.h"
#include "updater/UpdateFile.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace updater {

struct UpdatePlan {
    std::string programFolder;
    std::string downloadFolder;  // made by MakeDownloadFolder: each file is recorded in its mark
    std::vector<UpdateFile> files;
    CommitProbe commitProbe;  // empty but in tests, which cut the install's commit short with it
};

// What the worker tells the progress dialog; every call returns once the dialog has handled it.
class UpdateView {
public:
    virtual ~UpdateView() = default;
    // totalKiB 0 means "show the status text", otherwise " <received>k/<total>k".
    virtual void Progress(std::uint64_t receivedKiB, std::uint64_t totalKiB, const std::string& status) = 0;
    virtual void SetProgressBar(int percent) = 0;
    // The retry question after a failed download; true for Yes.
    virtual bool AskRetry() = 0;
};

struct JobResult {
    enum class Kind { installed, failed, cancelled };
    Kind kind = Kind::failed;
    std::string reason;  // for failed: what the user is told besides the failure text
};

JobResult RunUpdateJob(const UpdatePlan& plan, Fetcher& fetcher, UpdateView& view,
                       const std::atomic<bool>& cancel);

// The progress bar after `done` of `count` files: done*100/count, held at 90 until installed.
int FileProgressPercent(std::size_t done, std::size_t count);
// The status label: " " + received + "k/" + total + "k" (numbers in the default floating-point
// stream form) when total > 0, else the status text.
std::string FormatProgressText(std::uint64_t receivedKiB, std::uint64_t totalKiB, const std::string& status);

// Where a release file goes in the program folder (the updater's own image under its hand-back name).
std::string InstallTarget(const std::string& programFolder, const std::string& name);

}  // namespace updater
