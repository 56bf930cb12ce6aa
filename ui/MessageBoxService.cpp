// The Qt message boxes and file dialogs, the service switch and the scripted test service.
#include "ui/MessageBoxService.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>

#include "ui/CWnd.h"

namespace {

// A handle that names no known window gives a box with no owner.
QWidget* OwnerWidget(HWND owner) {
    CWnd* window = CWnd::FromHandle(owner);
    return window ? window->Widget() : nullptr;
}

class QtMessageBoxService : public IMessageBoxService {
public:
    int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override {
        QMessageBox box(OwnerWidget(owner));
        box.setText(QString::fromStdString(text));
        // Plain text, so a '<' in a message is shown as written, not read as markup.
        box.setTextFormat(Qt::PlainText);
        box.setWindowTitle(QString::fromStdString(caption));
        // Bits 0xF0 choose the icon and 0x0F the buttons, so MB_YESNO | MB_ICONQUESTION gives
        // Yes/No buttons with a question icon. Any other icon value shows no icon.
        switch (type & 0xF0) {
            case MB_ICONERROR:
                box.setIcon(QMessageBox::Critical);
                break;
            case MB_ICONQUESTION:
                box.setIcon(QMessageBox::Question);
                break;
            case MB_ICONWARNING:
                box.setIcon(QMessageBox::Warning);
                break;
            case MB_ICONINFORMATION:
                box.setIcon(QMessageBox::Information);
                break;
            default:
                break;
        }
        struct Choice {
            QMessageBox::StandardButton button;
            int id;
        };
        std::vector<Choice> choices;
        // Button codes not listed here give a lone OK button.
        switch (type & 0xF) {
            case MB_OKCANCEL:
                choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
                break;
            case MB_YESNOCANCEL:
                choices = {
                    {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
                break;
            case MB_YESNO:
                choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
                break;
            case MB_RETRYCANCEL:
                choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
                break;
            default:
                choices = {{QMessageBox::Ok, IDOK}};
                break;
        }
        QMessageBox::StandardButtons buttons;
        for (const auto& c : choices) {
            buttons |= c.button;
        }
        box.setStandardButtons(buttons);
        // exec returns the StandardButton that was pressed. It is mapped back to its ID through
        // the same list.
        const int pressed = box.exec();
        for (const auto& c : choices) {
            if (pressed == c.button) {
                return c.id;
            }
        }
        // Reached when the box is closed with no listed button. A Yes/No box then answers IDNO;
        // every other kind answers IDCANCEL.
        return (type & 0xF) == MB_YESNO ? IDNO : IDCANCEL;
    }

    std::optional<std::string> AskOpenFileName(HWND owner, const FileDialogRequest& request) override {
        const QString path = QFileDialog::getOpenFileName(
            OwnerWidget(owner), QString::fromStdString(request.title),
            QString::fromStdString(request.defaultName), QString::fromStdString(request.filter));
        // An empty path from the dialog means it was cancelled.
        return path.isEmpty() ? std::nullopt : std::optional<std::string>(path.toStdString());
    }

    std::optional<std::string> AskSaveFileName(HWND owner, const FileDialogRequest& request) override {
        const QString path = QFileDialog::getSaveFileName(
            OwnerWidget(owner), QString::fromStdString(request.title),
            QString::fromStdString(request.defaultName), QString::fromStdString(request.filter));
        return path.isEmpty() ? std::nullopt : std::optional<std::string>(path.toStdString());
    }
};

// Not owned: whoever sets a service keeps it alive while it is in force.
IMessageBoxService*& Current() {
    static IMessageBoxService* current = nullptr;
    return current;
}

}  // namespace

IMessageBoxService& GetMessageBoxService() {
    // The Qt service is built on the first call and used whenever none is set.
    static QtMessageBoxService qtService;
    return Current() ? *Current() : qtService;
}

void SetMessageBoxService(IMessageBoxService* service) {
    Current() = service;
}

int QuilloMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object, no box can be shown, so the answer is IDCANCEL.
    if (app == nullptr) {
        return IDCANCEL;
    }
    if (app->thread() == QThread::currentThread()) {
        return GetMessageBoxService().MessageBox(owner, text, caption, type);
    }
    // Stays IDCANCEL unless the queued call writes the box's answer. Capturing by reference holds
    // only because BlockingQueuedConnection keeps this thread waiting until the UI thread returns.
    int answer = IDCANCEL;
    QMetaObject::invokeMethod(
        app, [&] { return GetMessageBoxService().MessageBox(owner, text, caption, type); },
        Qt::BlockingQueuedConnection, &answer);
    return answer;
}

std::optional<std::string> QuilloOpenFileName(HWND owner, const FileDialogRequest& request) {
    return GetMessageBoxService().AskOpenFileName(owner, request);
}

std::optional<std::string> QuilloSaveFileName(HWND owner, const FileDialogRequest& request) {
    return GetMessageBoxService().AskSaveFileName(owner, request);
}

int ScriptedMessageBoxService::MessageBox(HWND, const std::string& text, const std::string& caption,
                                          UINT type) {
    // Recorded before answering, so Boxes() lists queued-answer boxes too.
    boxes_.push_back({text, caption, type});
    if (!answers_.empty()) {
        // Queued answers are used first in, first out.
        const int answer = answers_.front();
        answers_.erase(answers_.begin());
        return answer;
    }
    const UINT buttons = type & 0xF;
    // The default answer picks the affirmative button: IDYES for Yes/No and Yes/No/Cancel boxes,
    // IDOK otherwise.
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
}

// Open and save dialogs share one queue, in call order. A queued nothing answers as a cancel, and
// so does an empty queue.
std::optional<std::string> ScriptedMessageBoxService::NextPath(const FileDialogRequest& request) {
    fileRequests_.push_back(request);
    if (paths_.empty()) {
        return std::nullopt;
    }
    auto path = paths_.front();
    paths_.erase(paths_.begin());
    return path;
}

std::optional<std::string> ScriptedMessageBoxService::AskOpenFileName(HWND,
                                                                      const FileDialogRequest& request) {
    return NextPath(request);
}

std::optional<std::string> ScriptedMessageBoxService::AskSaveFileName(HWND,
                                                                      const FileDialogRequest& request) {
    return NextPath(request);
}
