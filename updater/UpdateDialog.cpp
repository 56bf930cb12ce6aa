// The progress dialog and the bridge from the worker thread to it.
#include "updater/UpdateDialog.h"

#include "updater/UpdaterTexts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>

namespace updater {
namespace {

// Calls into the dialog from the worker thread and waits until the dialog has handled them,
// as a sent window message would.
class DialogView : public UpdateView {
public:
    explicit DialogView(UpdateDialog& dialog) : dialog_(dialog) {}

    void Progress(std::uint64_t receivedKiB, std::uint64_t totalKiB, const std::string& status) override {
        const QString text = QString::fromUtf8(status.c_str());
        Call([&] { dialog_.ShowProgress(receivedKiB, totalKiB, text); });
    }
    void SetProgressBar(int percent) override {
        Call([&] { dialog_.SetProgressBar(percent); });
    }
    bool AskRetry() override {
        bool yes = false;
        Call([&] { yes = dialog_.AskRetry(); });
        return yes;
    }

private:
    template <typename F>
    void Call(F&& f) {
        if (QThread::currentThread() == dialog_.thread()) {
            f();
        } else {
            QMetaObject::invokeMethod(&dialog_, std::forward<F>(f), Qt::BlockingQueuedConnection);
        }
    }
    UpdateDialog& dialog_;
};

// The dialog template's layout in dialog units of "MS Shell Dlg" 8 pt, about 1.5 px by 1.625 px.
QRect FromDialogUnits(int x, int y, int w, int h) {
    return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8);
}

}  // namespace

UpdateDialog::UpdateDialog(Prompter& prompter, QWidget* parent) : QDialog(parent), prompter_(prompter) {
    setWindowTitle(QString::fromUtf8(texts::kDialogCaption));
    setFixedSize(FromDialogUnits(0, 0, 244, 70).size());

    status_ = new QLabel(QString::fromUtf8(texts::kDialogLabel), this);
    status_->setTextFormat(Qt::PlainText);
    status_->setGeometry(FromDialogUnits(11, 7, 216, 17));
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    progress_ = new QProgressBar(this);
    progress_->setGeometry(FromDialogUnits(11, 29, 216, 10));
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    progress_->setValue(10);

    cancelButton_ = new QPushButton(QString::fromUtf8(texts::kCancelButton), this);
    cancelButton_->setGeometry(FromDialogUnits(178, 44, 50, 14));
    connect(cancelButton_, &QPushButton::clicked, this, &UpdateDialog::reject);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    view_ = std::make_unique<DialogView>(*this);
}

UpdateDialog::~UpdateDialog() {
    cancel_ = true;
    if (worker_.joinable()) {
        // The worker may be waiting for this thread; let it through until it ends.
        while (!finished_) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        worker_.join();
    }
}

void UpdateDialog::Start(Job job) {
    worker_ = std::thread([this, job = std::move(job)] {
        JobResult result = job(*view_, cancel_);
        QMetaObject::invokeMethod(
            this, [this, result] { Finish(result); }, Qt::QueuedConnection);
    });
}

JobResult UpdateDialog::Result() {
    while (worker_.joinable() && !finished_) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    return result_;
}

QString UpdateDialog::StatusText() const {
    return status_->text();
}
int UpdateDialog::ProgressValue() const {
    return progress_->value();
}

void UpdateDialog::ShowProgress(quint64 receivedKiB, quint64 totalKiB, const QString& status) {
    status_->setText(QString::fromStdString(FormatProgressText(receivedKiB, totalKiB, status.toStdString())));
}

void UpdateDialog::SetProgressBar(int percent) {
    progress_->setValue(percent);
}

bool UpdateDialog::AskRetry() {
    if (cancel_.load()) {
        return false;
    }
    return prompter_.AskYesNo(texts::kAutoUpdateCaption, texts::kRetryQuestion);
}

void UpdateDialog::reject() {
    if (finished_ || cancel_.load()) {
        return;
    }
    if (!prompter_.AskYesNo(texts::kAutoUpdateCaption, texts::kConfirmCancel)) {
        return;
    }
    // The worker stops at its next look at the flag; installing rolls back. The dialog closes
    // when it has stopped, so nothing is left half done.
    cancel_ = true;
    cancelButton_->setEnabled(false);
    if (!worker_.joinable()) {
        Finish(JobResult{JobResult::Kind::cancelled, {}});
    }
}

void UpdateDialog::Finish(const JobResult& result) {
    finished_ = true;
    result_ = result;
    switch (result.kind) {
        case JobResult::Kind::installed:
            progress_->setValue(100);
            prompter_.Inform(texts::kDialogCaption, texts::kDone);
            accept();
            return;
        case JobResult::Kind::failed:
            prompter_.Inform(texts::kDialogCaption, std::string(texts::kFailed) + "\n" + result.reason);
            break;
        case JobResult::Kind::cancelled:
            break;
    }
    done(QDialog::Rejected);
}

}  // namespace updater
