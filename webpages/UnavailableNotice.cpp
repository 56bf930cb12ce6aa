// The text in a page window's page place when it has no page.
#include "webpages/UnavailableNotice.h"

void UnavailableNotice::Show(const QRect& area) {
    if (!label_) {
        label_ = new QLabel(text_, &window_);
        label_->setTextFormat(Qt::PlainText);
        label_->setAlignment(Qt::AlignCenter);
        label_->setWordWrap(true);
    }
    label_->setGeometry(area);
    label_->show();
    label_->raise();
}

void UnavailableNotice::Hide() {
    if (label_) {
        label_->hide();
    }
}
