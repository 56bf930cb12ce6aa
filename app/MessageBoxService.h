// The one way the program shows a message box, so that tests and headless runs can answer it.
//
// The Qt program installs a service that shows a real box (from any thread: a worker blocks
// until the user has answered on the UI thread). Without a service, or under
// QUILLO_TEST_MSGBOX=<file>, each box is recorded instead and answered with its first button.
#pragma once

#include <mutex>
#include <string>
#include <vector>

// Button sets and icons (the style bits the callers pass), and the answers.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDRETRY = 4;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    unsigned style = MB_OK;
};

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Shows the box and returns the answer (IDOK, IDYES, ...): IDCANCEL, whatever its buttons, when
    // the program closed it unanswered because the session it asked about ended.
    virtual int Show(const MessageBoxRequest& request) = 0;
    // Shows a box that only tells (a notice that came by itself, its one button an acknowledgement)
    // and returns at once: the box blocks no window of the program, and while a box of the same
    // caption and text is open, no second one is shown. A service that answers at once shows it as
    // it shows any box.
    virtual void ShowNotice(const MessageBoxRequest& request) { Show(request); }
};

// Installs the service (null: the recording default). The caller keeps it alive while installed.
void SetMessageBoxService(MessageBoxService* service);
MessageBoxService* GetMessageBoxService();

// Shows a box through the installed service; any thread.
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned style);

// Shows a notice box through the installed service (ShowNotice); any thread, returns at once.
void ShowNoticeBox(const std::string& text, const std::string& caption, unsigned style);

// The answer of a box that nobody sees: its first button.
int FirstButtonOf(unsigned style);

// Records every box and answers it with a fixed answer (0: the first button). When given a file,
// each box is also appended to it as one line: caption, TAB, text, TAB, style in hexadecimal.
class RecordingMessageBoxService : public MessageBoxService {
public:
    explicit RecordingMessageBoxService(std::string file = {}, int answer = 0);
    int Show(const MessageBoxRequest& request) override;
    std::vector<MessageBoxRequest> Requests() const;

private:
    mutable std::mutex lock_;
    std::string file_;
    int answer_;
    std::vector<MessageBoxRequest> requests_;
};
