// Stopping and restarting the carets' blink through the application's cursor flash time, which
// every text control follows.
#include "ui/CaretBlinkTimeout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

// The flash time saved here is the one restored on input and on destruction. The timer starts at
// once, so carets rest after blinkForMs even if no input ever arrives.
CaretBlinkTimeout::CaretBlinkTimeout(int blinkForMs)
    : flashTimeMs_(QGuiApplication::styleHints()->cursorFlashTime()) {
    idle_.setSingleShot(true);
    idle_.setInterval(blinkForMs);
    QObject::connect(&idle_, &QTimer::timeout, this, [this] { Rest(); });
    // An application-wide filter sees input addressed to any object.
    QCoreApplication::instance()->installEventFilter(this);
    idle_.start();
}

CaretBlinkTimeout::~CaretBlinkTimeout() {
    QCoreApplication::instance()->removeEventFilter(this);
    QGuiApplication::styleHints()->setCursorFlashTime(flashTimeMs_);
}

bool CaretBlinkTimeout::Blinking() const {
    return QGuiApplication::styleHints()->cursorFlashTime() > 0;
}

void CaretBlinkTimeout::Rest() {
    // A flash time of 0 keeps the caret drawn without blinking.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

bool CaretBlinkTimeout::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::InputMethod:
            // The flash time is restored only while resting. Every such input restarts the idle
            // countdown.
            if (!Blinking()) {
                QGuiApplication::styleHints()->setCursorFlashTime(flashTimeMs_);
            }
            idle_.start();
            break;
        default:
            break;
    }
    // The filter never consumes the event; it only observes.
    return QObject::eventFilter(watched, event);
}
