// The Qt file dialogs, the service switch and the scripted test service.
#include "ui/FileDialogService.h"

#include <QFileDialog>

#include "ui/CWnd.h"

namespace {

QWidget* OwnerWidget(HWND owner) {
    CWnd* window = CWnd::FromHandle(owner);
    return window ? window->Widget() : nullptr;
}

std::optional<std::string> Chosen(const QString& path) {
    return path.isEmpty() ? std::nullopt : std::optional<std::string>(path.toStdString());
}

class QtFileDialogService : public FileDialogService {
public:
    std::optional<std::string> AskOpenFileName(HWND owner, const FileDialogRequest& r) override {
        return Chosen(QFileDialog::getOpenFileName(OwnerWidget(owner), QString::fromStdString(r.title),
                                                   QString::fromStdString(r.defaultName),
                                                   QString::fromStdString(r.filter)));
    }
    std::optional<std::string> AskSaveFileName(HWND owner, const FileDialogRequest& r) override {
        return Chosen(QFileDialog::getSaveFileName(OwnerWidget(owner), QString::fromStdString(r.title),
                                                   QString::fromStdString(r.defaultName),
                                                   QString::fromStdString(r.filter)));
    }
};

FileDialogService*& Current() {
    static FileDialogService* current = nullptr;
    return current;
}

}  // namespace

FileDialogService& GetFileDialogService() {
    static QtFileDialogService qtService;
    return Current() ? *Current() : qtService;
}

void SetFileDialogService(FileDialogService* service) {
    Current() = service;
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
