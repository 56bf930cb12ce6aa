// Text carets stop blinking after a while without input, as desktops commonly have them do: a
// caret blinking on in an unattended (or minimised) window repaints it twice a second for nobody.
// The caret stays drawn; the next key press, click or wheel turn makes it blink again.
#pragma once

#include <QObject>
#include <QTimer>

class CaretBlinkTimeout : public QObject {
public:
    static constexpr int kBlinkForMs = 10000;

    // Watches the application's input from now on (the application must exist).
    explicit CaretBlinkTimeout(int blinkForMs = kBlinkForMs);
    // Carets blink again, at the flash time they had.
    ~CaretBlinkTimeout() override;

    bool Blinking() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Rest();

    int flashTimeMs_;  // the platform's, restored on input
    QTimer idle_;
};
