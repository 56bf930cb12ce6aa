// The network diagnosis dialog: runs the login's steps one by one on a worker (DiagnoseWorker)
// and shows a report line per step with its outcome and a verdict. The login dialog creates it
// once, shows it when a login failed, and hands it the registration's answer.
//
//   idle --开始诊断--> running --failed step--> verdict ("开始诊断" enabled again, as after every end)
//                         |  --last step--> waiting for the registration
//                         |        --200--> success verdict, hidden 5 s later
//                         |        --other--> refusal verdict ("开始诊断" enabled again)
//                         `--结束 (any state)--> stopped and hidden ("开始诊断" enabled)
//
// Only the UI thread writes the report: the worker posts each line through the core's mailbox.
#pragma once

#include <QPushButton>
#include <QTextEdit>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/CoreMailbox.h"
#include "diagnose/DiagnoseWorker.h"
#include "ui/CExDialog.h"
#include "ui/CGdipButton.h"

// What the diagnosis asks of the login dialog (UI thread).
struct DiagnoseActions {
    // Stores the dialog's entries in the settings and returns what the login would use.
    std::function<diagnose::DiagnoseInput()> takeInput;
    std::function<void(const LoginReplyCopy&)> applyLogin;
    std::function<void(const PreferenceSetting&, const std::string& primarySip,
                       const std::string& alternateSip)>
        restartSipAndRegister;
    // Runs the worker on a thread its owner cancels and joins (the core's login threads: they
    // end before the engines the diagnosis uses).
    std::function<void(std::function<void()> job, std::function<void()> cancel)> startWorker;
};

class CDiagnoseDlg : public CExDialog {
public:
    static constexpr UINT_PTR kHideTimer = 101;

    CDiagnoseDlg(std::shared_ptr<CoreMailbox> mailbox, DiagnoseActions actions, QWidget* parent = nullptr);
    ~CDiagnoseDlg() override;

    BOOL OnInitDialog() override;
    // "开始诊断": clears the step lines and starts the worker.
    void OnOK() override;
    // "结束" or Escape: stops a running diagnosis and hides the dialog.
    void OnCancel() override;
    // The answer to the registration the last step started (200 success, 888 no answer, other
    // codes a refusal). Ignored unless a diagnosis waits for it.
    void ReportRegisterResult(int code);
    void UpdateReport();

    std::string Line(diagnose::Line line) const { return lines_[line]; }
    std::string ReportText() const { return diagnose::ReportText(lines_); }
    bool IsStartEnabled() const { return startButton_->isEnabled(); }
    bool IsRunning() const { return running_; }
    bool IsWaitingForRegistration() const { return waitingForRegister_; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;

private:
    class Sink;
    void Stop();
    // Debug builds: the caller is the UI thread (the core's mailbox's owner).
    void CheckUiThread() const;

    std::shared_ptr<CoreMailbox> mailbox_;
    DiagnoseActions actions_;
    std::array<std::string, diagnose::kLineCount> lines_;
    CGdipButton closeButton_;
    QPushButton* startButton_;
    QPushButton* stopButton_;
    QTextEdit* report_;
    unsigned generation_ = 0;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    bool running_ = false;
    bool waitingForRegister_ = false;
};
