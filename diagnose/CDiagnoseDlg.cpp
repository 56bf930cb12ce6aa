// The network diagnosis dialog.
#include "diagnose/CDiagnoseDlg.h"

#include <QFrame>
#include <QLabel>
#include <cassert>

#include "ui/ResourceModule.h"
#include "ui/SharedResources.h"

// Posts the worker's news to the dialog on the UI thread. A post of an earlier run, or one that
// arrives after the dialog went, is dropped there.
class CDiagnoseDlg::Sink : public diagnose::DiagnoseSink {
public:
    // Shares the dialog's mailbox and alive flag, so a post can still be checked once the dialog
    // is gone; generation tags every post with the run that created this sink.
    Sink(CDiagnoseDlg& dlg, unsigned generation)
        : dlg_(&dlg), mailbox_(dlg.mailbox_), alive_(dlg.alive_), generation_(generation) {}

    // The text is copied into the closure, so the worker's string may go away before the UI thread
    // runs it.
    void SetLine(diagnose::Line line, const std::string& text) override {
        Post([line, text](CDiagnoseDlg& d) {
            d.lines_[line] = text;
            d.UpdateReport();
        });
    }
    // Ends the run on the UI side: running_ false and the start button enabled again.
    void StepFailed() override {
        Post([](CDiagnoseDlg& d) {
            d.running_ = false;
            d.startButton_->setEnabled(true);
        });
    }
    void ApplyLogin(const LoginReplyCopy& reply) override {
        Post([reply](CDiagnoseDlg& d) {
            if (d.actions_.applyLogin) {
                d.actions_.applyLogin(reply);
            }
        });
    }
    // Sets waitingForRegister_ before the restart, so ReportRegisterResult accepts the
    // registration's answer that follows; running_ is already false while the dialog waits.
    void RestartSipAndRegister(const PreferenceSetting& settings, const std::string& primarySip,
                               const std::string& alternateSip) override {
        Post([settings, primarySip, alternateSip](CDiagnoseDlg& d) {
            d.running_ = false;
            d.waitingForRegister_ = true;
            if (d.actions_.restartSipAndRegister) {
                d.actions_.restartSipAndRegister(settings, primarySip, alternateSip);
            }
        });
    }

private:
    // Copies the members into locals so the queued closure never refers to the Sink, which may be
    // released once the worker is done.
    template <typename F>
    void Post(F work) {
        CDiagnoseDlg* dlg = dlg_;
        const unsigned generation = generation_;
        auto alive = alive_;
        mailbox_->Post(UiTask{[dlg, generation, alive, work] {
            // alive goes false in the destructor, so a task queued earlier never touches a
            // destroyed dialog. A generation mismatch drops news of an old run: OnOK from
            // generation 2 runs Stop (3) and then its own increment (4), so the sink posts with 4;
            // after 结束 the dialog is at 5 and those posts are discarded.
            if (alive->load() && dlg->generation_ == generation) {
                work(*dlg);
            }
        }});
    }

    CDiagnoseDlg* dlg_;  // used only in closures, which run only while the dialog exists
    std::shared_ptr<CoreMailbox> mailbox_;
    std::shared_ptr<std::atomic<bool>> alive_;
    unsigned generation_;
};

CDiagnoseDlg::CDiagnoseDlg(std::shared_ptr<CoreMailbox> mailbox, DiagnoseActions actions, QWidget* parent)
    : CExDialog(215, parent), mailbox_(std::move(mailbox)), actions_(std::move(actions)) {
    resize(MapDialogRect(QRect(0, 0, 316, 195)).size());
    startButton_ = new QPushButton(QString::fromUtf8("开始诊断"), this);
    startButton_->setGeometry(MapDialogRect(QRect(205, 178, 50, 14)));
    startButton_->setDefault(true);
    stopButton_ = new QPushButton(QString::fromUtf8("结束"), this);
    stopButton_->setGeometry(MapDialogRect(QRect(259, 178, 50, 14)));
    QObject::connect(startButton_, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(stopButton_, &QPushButton::clicked, this, [this] { OnCancel(); });
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setGeometry(MapDialogRect(QRect(7, 174, 302, 1)));
    report_ = new QTextEdit(this);
    report_->setReadOnly(true);
    report_->setAcceptRichText(false);
    // The rules of "=" are wider than the box in most fonts: cut, not wrapped into two lines.
    report_->setLineWrapMode(QTextEdit::NoWrap);
    report_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    report_->setGeometry(MapDialogRect(QRect(7, 41, 302, 130)));
    auto* hint = new QLabel(QString::fromUtf8("单击“开始诊断”将为您进行登录故障诊断"), this);
    hint->setTextFormat(Qt::PlainText);
    hint->setGeometry(MapDialogRect(QRect(7, 23, 302, 15)));
    // Control id 1004 is the one OnCommand intercepts to hide the dialog.
    closeButton_.CreateControl(this, 1004, MapDialogRect(QRect(287, 0, 23, 11)));
}

// alive is cleared first, so tasks already queued drop; setting the stop flag keeps the worker
// from writing or starting anything more.
CDiagnoseDlg::~CDiagnoseDlg() {
    alive_->store(false);
    if (stop_) {
        stop_->store(true);
    }
}

BOOL CDiagnoseDlg::OnInitDialog() {
    CExDialog::OnInitDialog();
    closeButton_.LoadStdImage(3006, SkinModule());
    title = QString::fromUtf8("故障诊断");
    setWindowTitle(title);
    return TRUE;
}

// ReportText separates lines with CR LF; they are reduced to plain newlines before the text goes
// into the widget.
void CDiagnoseDlg::UpdateReport() {
    QString text = QString::fromStdString(ReportText());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    report_->setPlainText(text);
}

void CDiagnoseDlg::CheckUiThread() const {
    assert(mailbox_->OnOwnerThread() && "the diagnosis dialog runs on the UI thread");
}

void CDiagnoseDlg::OnOK() {
    CheckUiThread();
    // A disabled start button means a run is under way or waiting for its registration; without
    // takeInput there is nothing to diagnose.
    if (!startButton_->isEnabled() || !actions_.takeInput) {
        return;
    }
    // Cancels a pending 5-second hide from an earlier success so it cannot hide this new run.
    KillTimer(kHideTimer);
    // The system and version lines are left as they are; the worker writes them first anyway.
    for (diagnose::Line line :
         {diagnose::kNetwork, diagnose::kLogin, diagnose::kService, diagnose::kServer, diagnose::kVerdict}) {
        lines_[line].clear();
    }
    UpdateReport();
    show();
    startButton_->setEnabled(false);
    // Stop raises the old run's stop flag and bumps the generation; the next increment gives this
    // run its own number.
    Stop();  // an earlier run's worker ends silently
    ++generation_;
    running_ = true;
    waitingForRegister_ = false;
    diagnose::DiagnoseInput input = actions_.takeInput();
    // Filled here on the UI thread, replacing whatever takeInput returned for these two fields.
    input.sites = diagnose::ConnectivitySites();
    input.machineNetwork = diagnose::CurrentMachineNetwork();
    // Each run gets a fresh flag; the old one stays set, so the old worker stays stopped.
    stop_ = std::make_shared<std::atomic<bool>>(false);
    auto worker = std::make_shared<diagnose::DiagnoseWorker>(std::make_shared<Sink>(*this, generation_),
                                                             std::move(input), stop_);
    // The job keeps the worker alive through its shared pointer; the cancel closure captures only
    // the flag, so the owner can cancel even after the dialog is gone.
    actions_.startWorker([worker] { worker->Run(); }, [stop = stop_] { stop->store(true); });
}

void CDiagnoseDlg::Stop() {
    if (stop_) {
        stop_->store(true);
    }
    ++generation_;
    running_ = false;
    waitingForRegister_ = false;
}

void CDiagnoseDlg::OnCancel() {
    CheckUiThread();
    Stop();
    KillTimer(kHideTimer);
    startButton_->setEnabled(true);
    hide();
}

// Example: code 403 marks the server step failed and shows the refusal with 403; only 200 arms the
// hide timer for 5000 ms.
void CDiagnoseDlg::ReportRegisterResult(int code) {
    CheckUiThread();
    if (!waitingForRegister_) {
        return;
    }
    waitingForRegister_ = false;
    // Whatever the answer, the dialog can diagnose again when it is shown next.
    startButton_->setEnabled(true);
    if (code == 200) {
        lines_[diagnose::kServer] = std::string(diagnose::kServerStep) + diagnose::kPassed;
        SetTimer(kHideTimer, 5000);
    } else {
        lines_[diagnose::kServer] = std::string(diagnose::kServerStep) + diagnose::kFailed;
    }
    lines_[diagnose::kVerdict] = diagnose::RegisterVerdict(code);
    UpdateReport();
}

// The timer is killed before hiding so the hide happens once.
void CDiagnoseDlg::OnTimer(UINT_PTR id) {
    if (id == kHideTimer) {
        KillTimer(kHideTimer);
        hide();
    }
}

// Hiding does not call Stop: the run and waitingForRegister_ survive, so a later registration
// answer is still recorded.
BOOL CDiagnoseDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == 1004) {
        hide();  // the diagnosis goes on; its registration may still log the user in
        return TRUE;
    }
    return CExDialog::OnCommand(wParam, lParam);
}
