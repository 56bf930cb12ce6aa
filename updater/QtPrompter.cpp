// Message boxes with QMessageBox; always called on the UI thread.
#include "updater/QtPrompter.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace updater {

void SetUpPromptBox(QMessageBox& box, bool question, const std::string& caption, const std::string& text) {
    box.setIcon(question ? QMessageBox::Question : QMessageBox::Information);
    box.setWindowTitle(QString::fromUtf8(caption.c_str()));
    // Plain text makes characters such as < or & in the message show as they are, instead of being
    // read as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromUtf8(text.c_str()));
    if (question) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    }
}

void QtPrompter::Inform(const std::string& caption, const std::string& text) {
    QMessageBox box;
    SetUpPromptBox(box, false, caption, text);
    // exec runs a local event loop and blocks until the box is closed.
    box.exec();
}

bool QtPrompter::AskYesNo(const std::string& caption, const std::string& text) {
    QMessageBox box;
    SetUpPromptBox(box, true, caption, text);
    // Any way of closing the box other than the Yes button counts as No.
    return box.exec() == QMessageBox::Yes;
}

}  // namespace updater
