// The Qt file dialogs, the service switch and the scripted test service.
#include "ui/FileDialogService.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "platform/XdgPaths.h"
#include "ui/CWnd.h"
#include "ui/FileDialogTexts.h"

namespace {

QWidget* OwnerWidget(HWND owner) {
    CWnd* window = CWnd::FromHandle(owner);
    return window ? window->Widget() : nullptr;
}

// The folder a dialog opens in: the one last chosen in this run, else the documents folder.
std::string& LastFolder() {
    static std::string folder;
    return folder;
}

class QtFileDialogService : public FileDialogService {
public:
    std::optional<std::string> AskOpenFileName(HWND owner, const FileDialogRequest& r) override {
        return Ask(owner, r, false);
    }
    std::optional<std::string> AskSaveFileName(HWND owner, const FileDialogRequest& r) override {
        return Ask(owner, r, true);
    }

private:
    static std::optional<std::string> Ask(HWND owner, const FileDialogRequest& r, bool save) {
        InstallFileDialogTexts();
        QFileDialog dialog(OwnerWidget(owner), QString::fromStdString(r.title));
        PrepareFileDialog(dialog, r, save);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        const QString path = dialog.selectedFiles().constFirst();
        LastFolder() = QFileInfo(path).absolutePath().toStdString();
        return path.toStdString();
    }
};

FileDialogService*& Current() {
    static FileDialogService* current = nullptr;
    return current;
}

// The places on the left (计算机, the home folder) are shown whole: Qt sizes that list for
// short Latin names and cuts the rest. A name too long for a third of the dialog is still cut.
void FitSidebar(QFileDialog& dialog) {
    constexpr int kMostWidth = 220;
    auto* sidebar = dialog.findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
    if (sidebar == nullptr || sidebar->model() == nullptr) {
        return;
    }
    const int widest = sidebar->sizeHintForColumn(0);
    if (widest > 0) {
        sidebar->setMinimumWidth(std::min(widest + 2 * sidebar->frameWidth() + 8, kMostWidth));
    }
}

}  // namespace

FileDialogService& GetFileDialogService() {
    static QtFileDialogService qtService;
    return Current() ? *Current() : qtService;
}

void SetFileDialogService(FileDialogService* service) {
    Current() = service;
}

std::string FileDialogStartFolder() {
    if (!LastFolder().empty() && QFileInfo(QString::fromStdString(LastFolder())).isDir()) {
        return LastFolder();
    }
    const std::string documents = platform::DocumentsFolder();
    if (!documents.empty() && QFileInfo(QString::fromStdString(documents)).isDir()) {
        return documents;
    }
    return platform::HomeFolder();
}

void PrepareFileDialog(QFileDialog& dialog, const FileDialogRequest& r, bool save) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!r.filter.empty()) {
        dialog.setNameFilters(QString::fromStdString(r.filter).split(QStringLiteral(";;")));
        // "*.csv" of the first filter: a saved name without an extension gets it.
        static const QRegularExpression kSuffix(QStringLiteral("\\(\\*\\.(\\w+)"));
        const QRegularExpressionMatch suffix = kSuffix.match(dialog.nameFilters().constFirst());
        if (save && suffix.hasMatch()) {
            dialog.setDefaultSuffix(suffix.captured(1));
        }
    }
    // The list shows names only: the detail view's sizes, kinds and dates come from the system's
    // locale and MIME database, which speak English where no Chinese locale is installed.
    dialog.setViewMode(QFileDialog::List);
    dialog.setLabelText(QFileDialog::LookIn, QString::fromUtf8("查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QString::fromUtf8("文件名："));
    dialog.setLabelText(QFileDialog::FileType, QString::fromUtf8("文件类型："));
    dialog.setLabelText(QFileDialog::Accept, QString::fromUtf8(save ? "保存" : "打开"));
    dialog.setLabelText(QFileDialog::Reject, QString::fromUtf8("取消"));
    FitSidebar(dialog);
    // A name alone opens in the start folder; a path keeps its own folder.
    const QFileInfo given(QString::fromStdString(r.defaultName));
    const bool hasFolder = !r.defaultName.empty() && r.defaultName.find('/') != std::string::npos;
    dialog.setDirectory(hasFolder ? given.absolutePath() : QString::fromStdString(FileDialogStartFolder()));
    if (!r.defaultName.empty()) {
        dialog.selectFile(given.fileName());
    }
}

std::optional<std::string> QuilloOpenFileName(HWND owner, const FileDialogRequest& request) {
    return GetFileDialogService().AskOpenFileName(owner, request);
}

std::optional<std::string> QuilloSaveFileName(HWND owner, const FileDialogRequest& request) {
    return GetFileDialogService().AskSaveFileName(owner, request);
}

std::optional<std::string> ScriptedFileDialogService::Next(const FileDialogRequest& request) {
    requests_.push_back(request);
    if (paths_.empty()) {
        return std::nullopt;
    }
    auto path = paths_.front();
    paths_.erase(paths_.begin());
    return path;
}

std::optional<std::string> ScriptedFileDialogService::AskOpenFileName(HWND,
                                                                      const FileDialogRequest& request) {
    return Next(request);
}

std::optional<std::string> ScriptedFileDialogService::AskSaveFileName(HWND,
                                                                      const FileDialogRequest& request) {
    return Next(request);
}
