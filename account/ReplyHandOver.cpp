// Handing copied reply data to the windows' thread.
#include "account/ReplyHandOver.h"

#include <QMetaObject>

#include "app/MsgTrigger.h"

const HttpRsp* ReplyOf(int kind, void* data) {
    if (kind != e_response || !data) {
        return nullptr;
    }
    return static_cast<TriggerEvent*>(data)->response;
}

void RunOnWindowThread(QObject* window, std::function<void()> work) {
    QMetaObject::invokeMethod(window, std::move(work), Qt::QueuedConnection);
}
