// What a page window shows in its page's place when there is no page: the embedded browser is
// missing, or the process that showed the page ended under it.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QString>

class UnavailableNotice {
public:
    // `text`: plain text, centred in the page's place of `window`.
    UnavailableNotice(QWidget& window, QString text) : window_(window), text_(std::move(text)) {}

    void Show(const QRect& area);
    void Hide();
    bool IsShown() const { return label_ && !label_->isHidden(); }

private:
    QWidget& window_;
    QString text_;
    QPointer<QLabel> label_;  // a child of the window, made when first shown
};
