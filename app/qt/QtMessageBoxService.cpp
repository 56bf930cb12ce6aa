// QMessageBox behind the message box service.
#include "app/qt/QtMessageBoxService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHideEvent>
#include <QMessageBox>
#include <QScreen>
#include <QThread>

#include "ui/ClearPlacement.h"
#include "ui/SessionWindows.h"
#include "ui/ShowWithoutFocus.h"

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

// Over the window that raised it, as users expect, not in the middle of the screen (where another
// program's window may be). Not its child: the owner may close while the box shows. A box over the
// session's windows goes when the session does.
void PlaceOver(QMessageBox& box, const QWidget* owner) {
    if (owner) {
        box.adjustSize();
        const QScreen* screen = owner->screen();
        box.move(
            CentreOver(screen ? screen->availableGeometry() : QRect(), owner->frameGeometry(), box.size()));
    }
    MarkBoxOver(box, owner);
}

int ShowOnUiThread(const MessageBoxRequest& request, const QWidget* owner) {
    QMessageBox box;
    const std::vector<MessageBoxChoice> choices = SetUpMessageBox(box, request);
    PlaceOver(box, owner);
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

// A notice box lives while it shows: whatever hid it (its button, Escape, the window's close, the
// end of the session it was about), it is gone. A window manager's minimise hides it for a while.
class NoticeBox : public QMessageBox {
protected:
    void hideEvent(QHideEvent* event) override {
        QMessageBox::hideEvent(event);
        if (!event->spontaneous()) {
            deleteLater();
        }
    }
};

}  // namespace

QtMessageBoxService::~QtMessageBoxService() {
    QObject::disconnect(following_);
    for (const QPointer<QMessageBox>& notice : notices_) {
        delete notice.data();
    }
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

void QtMessageBoxService::ShowNotice(const MessageBoxRequest& request) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !qobject_cast<QApplication*>(app)) {
        return;
    }
    if (QThread::currentThread() == app->thread()) {
        ShowNoticeOnUiThread(request);
        return;
    }
    // A worker waits only until the box shows, not for its answer.
    QMetaObject::invokeMethod(
        app, [&] { ShowNoticeOnUiThread(request); }, Qt::BlockingQueuedConnection);
}

void QtMessageBoxService::ShowNoticeOnUiThread(const MessageBoxRequest& request) {
    std::erase_if(notices_, [](const QPointer<QMessageBox>& notice) { return notice.isNull(); });
    const QString caption = QString::fromUtf8(request.caption.c_str());
    const QString text = QString::fromUtf8(request.text.c_str());
    for (const QPointer<QMessageBox>& open : notices_) {
        if (open->isVisible() && open->windowTitle() == caption && open->text() == text) {
            open->raise();  // told once: the same notice again stacks no second box
            return;
        }
    }
    auto* box = new NoticeBox;
    notices_.emplace_back(box);
    box->setWindowModality(Qt::NonModal);
    SetUpMessageBox(*box, request);
    const QWidget* owner = Owner();
    PlaceOver(*box, owner);
    // It came by itself: it leaves the keyboard where the user types, and it stands beside the
    // window he works in rather than over its controls (the hang-up button of a call).
    ShowWithoutFocus(*box, nullptr, owner);
}
