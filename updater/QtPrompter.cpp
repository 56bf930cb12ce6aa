// Message boxes with QMessageBox; always called on the UI thread.
#include "updater/QtPrompter.h"

#include <QMessageBox>

namespace updater {

void QtPrompter::Inform(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(caption.c_str()),
                    QString::fromUtf8(text.c_str()), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtPrompter::AskYesNo(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(caption.c_str()),
                    QString::fromUtf8(text.c_str()), QMessageBox::Yes | QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace updater
