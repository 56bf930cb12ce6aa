// What an idle window does behind the user's back: the paint events of a widget tree while the
// event loop runs, and the timers its widgets keep running.
#pragma once

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

class RepaintWatch : public QObject {
public:
    explicit RepaintWatch(QWidget& root) : root_(root) { qApp->installEventFilter(this); }
    ~RepaintWatch() override { qApp->removeEventFilter(this); }

    // Paint events of the tree while the event loop runs for `ms` milliseconds.
    int PaintsDuring(int ms) {
        paints_ = 0;
        QTest::qWait(ms);
        return paints_;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget == &root_ || root_.isAncestorOf(widget)) {
                ++paints_;
            }
        }
        return false;
    }

private:
    QWidget& root_;
    int paints_ = 0;
};

// "<class> <object name>" of every widget in the tree with a timer of its own running.
inline std::vector<std::string> RunningWidgetTimers(QWidget& root) {
    std::vector<std::string> running;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    for (QWidget* w : widgets) {
        if (!dispatcher->registeredTimers(w).isEmpty()) {
            running.push_back(std::string(w->metaObject()->className()) + " " +
                              w->objectName().toStdString());
        }
    }
    return running;
}
