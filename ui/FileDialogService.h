// Open and save dialogs go through one service, so that tests can answer them. (Message boxes
// go through the application core's service, app/MessageBoxService.h: ShowMessageBox.)
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/WinTypes.h"

class QFileDialog;

struct FileDialogRequest {
    std::string title;
    std::string defaultName;  // initial file name or path
    std::string filter;       // Qt filter text, e.g. "CSV Files (*.csv);;All Files (*)"
};

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // The chosen path, or nothing when cancelled.
    virtual std::optional<std::string> AskOpenFileName(HWND owner, const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> AskSaveFileName(HWND owner, const FileDialogRequest& request) = 0;
};

// The service in force: the Qt file dialogs unless replaced (null restores them). UI thread.
// They are Qt's own dialogs (not the desktop's), in Chinese, and open in the folder last chosen in
// this run, else the user's documents folder; a default name with a folder opens in that folder.
FileDialogService& GetFileDialogService();
void SetFileDialogService(FileDialogService* service);

std::optional<std::string> QuilloOpenFileName(HWND owner, const FileDialogRequest& request);
std::optional<std::string> QuilloSaveFileName(HWND owner, const FileDialogRequest& request);

// The folder a dialog opens in (see above).
std::string FileDialogStartFolder();
// Sets up Qt's dialog as the service shows it: mode, filters, default suffix, Chinese labels,
// start folder and default name.
void PrepareFileDialog(QFileDialog& dialog, const FileDialogRequest& request, bool save);

// For tests: records each request and answers with queued paths (nothing = cancelled).
class ScriptedFileDialogService : public FileDialogService {
public:
    void QueueFileName(std::optional<std::string> path) { paths_.push_back(std::move(path)); }
    const std::vector<FileDialogRequest>& Requests() const { return requests_; }
    std::optional<std::string> AskOpenFileName(HWND owner, const FileDialogRequest& request) override;
    std::optional<std::string> AskSaveFileName(HWND owner, const FileDialogRequest& request) override;

private:
    std::optional<std::string> Next(const FileDialogRequest& request);
    std::vector<std::optional<std::string>> paths_;
    std::vector<FileDialogRequest> requests_;
};
