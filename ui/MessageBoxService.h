// Message boxes and file dialogs go through one service, so that tests can answer them.
//
// MessageBox may be called from any thread: off the UI thread it blocks on a queued call to the
// UI thread (the login worker shows its failures this way); the owner is given as a handle.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/WinTypes.h"

struct FileDialogRequest {
    std::string title;
    std::string defaultName;  // initial file name or path
    std::string filter;       // Qt filter text, e.g. "CSV文件 (*.csv)"
};

class IMessageBoxService {
public:
    virtual ~IMessageBoxService() = default;
    // Returns IDOK, IDCANCEL, IDYES, IDNO ... as the type's buttons allow.
    virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) = 0;
    // The chosen path, or nothing when cancelled.
    virtual std::optional<std::string> AskOpenFileName(HWND owner, const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> AskSaveFileName(HWND owner, const FileDialogRequest& request) = 0;
};

// The service in force (the Qt dialogs unless replaced). Setting null restores the Qt dialogs.
IMessageBoxService& GetMessageBoxService();
void SetMessageBoxService(IMessageBoxService* service);

// Any thread. Shows the box through the service on the UI thread and returns its answer.
int QuilloMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type = MB_OK);
// UI thread.
std::optional<std::string> QuilloOpenFileName(HWND owner, const FileDialogRequest& request);
std::optional<std::string> QuilloSaveFileName(HWND owner, const FileDialogRequest& request);

// A service for tests: records every request and answers from queued answers (default IDOK /
// IDYES for boxes, nothing for file dialogs).
class ScriptedMessageBoxService : public IMessageBoxService {
public:
    struct Shown {
        std::string text;
        std::string caption;
        UINT type;
    };
    void QueueAnswer(int answer) { answers_.push_back(answer); }
    void QueueFileName(std::optional<std::string> path) { paths_.push_back(std::move(path)); }
    const std::vector<Shown>& Boxes() const { return boxes_; }
    const std::vector<FileDialogRequest>& FileRequests() const { return fileRequests_; }

    int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override;
    std::optional<std::string> AskOpenFileName(HWND owner, const FileDialogRequest& request) override;
    std::optional<std::string> AskSaveFileName(HWND owner, const FileDialogRequest& request) override;

private:
    std::optional<std::string> NextPath(const FileDialogRequest& request);
    std::vector<int> answers_;
    std::vector<std::optional<std::string>> paths_;
    std::vector<Shown> boxes_;
    std::vector<FileDialogRequest> fileRequests_;
};
