// The progress dialog "在线升级": a status label, a progress bar and the "取消" button. It runs
// the download worker on its own thread and shows what the worker reports.
//
//   running ──worker done──> closed with the job's result (success or failure box first)
//     │ cancel/Escape/close: "quit?" ── No ──> running
//     └──────────────────────────────── Yes ─> cancelling ──worker stopped──> closed (cancelled)
#pragma once

#include "updater/Prompter.h"
#include "updater/UpdateJob.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;

namespace updater {

class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    using Job = std::function<JobResult(UpdateView& view, const std::atomic<bool>& cancel)>;

    explicit UpdateDialog(Prompter& prompter, QWidget* parent = nullptr);
    ~UpdateDialog() override;

    // Starts the job on the worker thread; the dialog closes once it has ended.
    void Start(Job job);
    // The job's result; waits for the worker thread. Valid after the dialog has closed.
    JobResult Result();

    QString StatusText() const;
    int ProgressValue() const;
    bool Cancelling() const { return cancel_.load(); }

    // Worker-side calls, run on the dialog's thread (the worker waits for them).
    void ShowProgress(quint64 receivedKiB, quint64 totalKiB, const QString& status);
    void SetProgressBar(int percent);
    bool AskRetry();

public slots:
    void reject() override;

private:
    void Finish(const JobResult& result);

    Prompter& prompter_;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    std::atomic<bool> cancel_{false};
    bool finished_ = false;
    JobResult result_;
    std::unique_ptr<UpdateView> view_;
    std::thread worker_;
};

}  // namespace updater
