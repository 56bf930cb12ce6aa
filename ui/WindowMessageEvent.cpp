// Registers the window-message event type once.
#include "ui/WindowMessageEvent.h"

QEvent::Type WindowMessageEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
