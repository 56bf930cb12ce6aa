// Message box dispatch and the recording answerer.
#include "app/MessageBoxService.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace {

// Null means no service is installed; it is atomic so any thread may install one or look it up.
std::atomic<MessageBoxService*> g_service{nullptr};

RecordingMessageBoxService& DefaultService() {
    // Built once, on first use, even when several threads ask for it at the same time.
    static RecordingMessageBoxService service;
    return service;
}

}  // namespace

void SetMessageBoxService(MessageBoxService* service) {
    g_service.store(service);
}

MessageBoxService* GetMessageBoxService() {
    MessageBoxService* service = g_service.load();
    // Never null: without an installed service, the recording default answers.
    return service ? service : &DefaultService();
}

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned style) {
    return GetMessageBoxService()->Show(MessageBoxRequest{text, caption, style});
}

void ShowNoticeBox(const std::string& text, const std::string& caption, unsigned style) {
    GetMessageBoxService()->ShowNotice(MessageBoxRequest{text, caption, style});
}

int FirstButtonOf(unsigned style) {
    // Only the button bits decide; icon bits are masked off, so MB_YESNO | MB_ICONQUESTION (0x24)
    // gives IDYES, and MB_OK and MB_OKCANCEL give IDOK.
    switch (style & MB_TYPEMASK) {
        case MB_YESNOCANCEL:
        case MB_YESNO:
            return IDYES;
        case MB_RETRYCANCEL:
            return IDRETRY;
        default:
            return IDOK;
    }
}

RecordingMessageBoxService::RecordingMessageBoxService(std::string file, int answer)
    : file_(std::move(file)), answer_(answer) {}

int RecordingMessageBoxService::Show(const MessageBoxRequest& request) {
    // One lock covers both the list and the file append, so this process writes its lines one at a
    // time.
    std::lock_guard guard(lock_);
    requests_.push_back(request);
    if (!file_.empty()) {
        char style[16];
        std::snprintf(style, sizeof style, "%X", request.style);
        const std::string line = request.caption + "\t" + request.text + "\t" + style + "\n";
        // The file is opened again for each box; when it cannot be opened, the box is still
        // recorded and answered.
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // One write of the whole line: lines of several processes never mix.
            [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
            ::close(fd);
        }
    }
    // A fixed answer of 0 means the first button of the box's style.
    return answer_ != 0 ? answer_ : FirstButtonOf(request.style);
}

std::vector<MessageBoxRequest> RecordingMessageBoxService::Requests() const {
    // Returns a copy taken under the lock, so callers can read it while other threads keep adding.
    std::lock_guard guard(lock_);
    return requests_;
}
