// QMessageBox behind the message box service.
#include "app/qt/QtMessageBoxService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QThread>

#include "ui/ClearPlacement.h"
#include "ui/SessionWindows.h"

const char* StandardButtonText(int answer) {
    switch (answer) {
        case IDCANCEL:
            return "取消";
        case IDYES:
            return "是";
        case IDNO:
            return "否";
        case IDRETRY:
            return "重试";
        default:
            return "确定";
    }
}

std::vector<MessageBoxChoice> SetUpMessageBox(QMessageBox& box, const MessageBoxRequest& request) {
    box.setWindowTitle(QString::fromUtf8(request.caption.c_str()));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromUtf8(request.text.c_str()));
    switch (request.style & MB_ICONMASK) {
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
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    std::vector<MessageBoxChoice> choices;
    switch (request.style & MB_TYPEMASK) {
        case MB_OKCANCEL:
            choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_YESNOCANCEL:
            choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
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
    for (const MessageBoxChoice& choice : choices) {
        buttons |= choice.button;
    }
    box.setStandardButtons(buttons);
    box.setDefaultButton(choices.front().button);
    // Debian ships no Qt translations, so the standard buttons would read English whatever the
    // locale: the program names them itself.
    for (const MessageBoxChoice& choice : choices) {
        if (QAbstractButton* button = box.button(choice.button)) {
            button->setText(QString::fromUtf8(StandardButtonText(choice.answer)));
        }
    }
    return choices;
}

namespace {

int ShowOnUiThread(const MessageBoxRequest& request, const QWidget* owner) {
    QMessageBox box;
    const std::vector<MessageBoxChoice> choices = SetUpMessageBox(box, request);
    // Over the window that raised it, as users expect, not in the middle of the screen (where
    // another program's window may be). Not its child: the owner may close while the box shows.
    if (owner) {
        box.adjustSize();
        const QScreen* screen = owner->screen();
        box.move(
            CentreOver(screen ? screen->availableGeometry() : QRect(), owner->frameGeometry(), box.size()));
    }
    // A box over the session's windows goes when the session does.
    MarkBoxOver(box, owner);
    box.exec();
    // Escape and the window's own close answer with the box's escape button; a box hidden with no
    // button at all was closed by the program (the session it asked about ended, or the program is
    // ending): what it asked about is not done.
    const QAbstractButton* clicked = box.clickedButton();
    for (const MessageBoxChoice& choice : choices) {
        if (clicked && clicked == box.button(choice.button)) {
            return choice.answer;
        }
    }
    return IDCANCEL;
}

}  // namespace

QtMessageBoxService::~QtMessageBoxService() {
    QObject::disconnect(following_);
}

void QtMessageBoxService::FollowActiveWindow() {
    following_ = QObject::connect(qApp, &QApplication::focusChanged, qApp, [this](QWidget*, QWidget* now) {
        if (now && now->window() && now->window()->windowType() != Qt::Popup) {
            lastActive_ = now->window();
        }
    });
}

const QWidget* QtMessageBoxService::Owner() const {
    // The modal dialog or the active window the user works in; else the window of ours that was
    // last active, when it still shows (a box raised by the network while the user is elsewhere).
    for (const QWidget* candidate : {static_cast<const QWidget*>(QApplication::activeModalWidget()),
                                     static_cast<const QWidget*>(QApplication::activeWindow()),
                                     static_cast<const QWidget*>(lastActive_.data())}) {
        if (candidate && candidate->isVisible() && !candidate->isMinimized() &&
            candidate->windowType() != Qt::Popup) {
            return candidate;
        }
    }
    return nullptr;
}

int QtMessageBoxService::Show(const MessageBoxRequest& request) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !qobject_cast<QApplication*>(app)) {
        return FirstButtonOf(request.style);
    }
    if (QThread::currentThread() == app->thread()) {
        return ShowOnUiThread(request, Owner());
    }
    int answer = FirstButtonOf(request.style);
    QMetaObject::invokeMethod(
        app, [&] { answer = ShowOnUiThread(request, Owner()); }, Qt::BlockingQueuedConnection);
    return answer;
}
