// The double buffer's set-up and final copy.
#include "ui/CMemDC.h"

#include <QPaintDevice>
#include <QPaintEngine>

namespace {
bool IsPrinting(const QPaintDevice* device) {
    if (device == nullptr) {
        return false;
    }
    const QPaintEngine* engine = device->paintEngine();
    return device->devType() == QInternal::Printer ||
           (engine != nullptr && engine->type() == QPaintEngine::Pdf);
}
}  // namespace

CMemDC::CMemDC(QPainter& target, const QRect& rect, bool copyBackground)
    : target_(target), drawsInMemory_(!IsPrinting(target.device())) {
    if (!drawsInMemory_) {
        return;
    }
    rect_ = rect;
    if (rect_.isNull()) {
        rect_ = target.hasClipping() ? target.clipBoundingRect().toAlignedRect()
                                     : QRect(0, 0, target.device()->width(), target.device()->height());
    }
    pixmap_ = QPixmap(rect_.size());
    pixmap_.fill(Qt::transparent);
    memory_.emplace(&pixmap_);
    // The buffer starts transparent and is composed over the target at the end, so the target's
    // present pixels show wherever nothing was drawn: the background is "copied" either way.
    (void)copyBackground;
    memory_->translate(-rect_.topLeft());
    memory_->setFont(target.font());
}

CMemDC::~CMemDC() {
    if (!drawsInMemory_) {
        return;
    }
    memory_.reset();
    target_.drawPixmap(rect_.topLeft(), pixmap_);
}
