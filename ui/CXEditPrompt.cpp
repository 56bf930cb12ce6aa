// The prompt rules of CXEditPrompt and the themed edit border.
#include "ui/CXEditPrompt.h"

#include <QKeyEvent>
#include <QPalette>

#include "ui/ColorRef.h"

// Tab moves focus to the next control instead of typing a tab into the box. The palette is set at
// once because promptShown_ starts true, so the box draws in the prompt colour from the start.
CXEditPrompt::CXEditPrompt(QWidget* parent) : CWndImpl<QPlainTextEdit>(parent) {
    setTabChangesFocus(true);
    ApplyColour();
}

// The text colour follows promptShown_: promptColor while the hint shows, the window text colour
// otherwise. Callers that change promptShown_ or the text call this again.
void CXEditPrompt::ApplyColour() {
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ColorRefToQColor(GetSysColor(COLOR_WINDOW)));
    pal.setColor(QPalette::Text,
                 ColorRefToQColor(promptShown_ ? promptColor : GetSysColor(COLOR_WINDOWTEXT)));
    setPalette(pal);
}

void CXEditPrompt::Show(const std::string& text) {
    // An empty text is dropped while the hint shows, so SetWindowText("") after Reset leaves the
    // hint in place.
    if (text.empty() && promptShown_) {
        return;
    }
    // Only a text other than the prompt switches the box to user text. Showing the prompt text
    // itself keeps the current state.
    if (text != promptText_) {
        promptShown_ = false;
    }
    // text_ tracks the box so CWnd::GetWindowText matches it. While the hint shows, that includes
    // the hint.
    text_ = text;
    setPlainText(QString::fromStdString(text));
    ApplyColour();
}

void CXEditPrompt::SetWindowText(const std::string& text) {
    Show(text);
}

// Example: the hint "Search" shows and this is called with "Find". Show("Find") then meets text ==
// promptText_, so the hint stays shown and the box now reads "Find".
void CXEditPrompt::SetPromptText(const std::string& text) {
    promptText_ = text;
    if (text.empty()) {
        promptShown_ = false;
    }
    if (promptShown_) {
        Show(text);
    }
}

void CXEditPrompt::Reset() {
    // The state is set before Show, so Show's comparison with promptText_ keeps the hint marked as
    // shown.
    promptShown_ = true;
    if (!promptText_.empty()) {
        Show(promptText_);
    }
    QTextCursor cursor = textCursor();
    // Lengths are counted in QString units, not bytes. The min keeps the caret inside the box: a
    // 6-unit prompt in a 6-unit box puts the caret at 6.
    cursor.setPosition(std::min(static_cast<int>(QString::fromStdString(promptText_).size()),
                                static_cast<int>(toPlainText().size())));
    setTextCursor(cursor);
    ensureCursorVisible();
    ApplyColour();
}

std::string CXEditPrompt::GetText() const {
    return promptShown_ ? std::string() : toPlainText().toStdString();
}

int CXEditPrompt::GetWindowTextLength() const {
    return static_cast<int>(toPlainText().size());
}

void CXEditPrompt::ClearPrompt() {
    // This acts only while the hint shows, so later keys and clicks never wipe the user's text.
    if (promptShown_) {
        promptShown_ = false;
        text_.clear();
        clear();
        ApplyColour();
    }
}

void CXEditPrompt::keyPressEvent(QKeyEvent* event) {
    // The hint goes before the base handler runs, so the first key lands in an empty box instead
    // of being added to the hint.
    ClearPrompt();
    CWndImpl<QPlainTextEdit>::keyPressEvent(event);
    text_ = toPlainText().toStdString();
}

void CXEditPrompt::mousePressEvent(QMouseEvent* event) {
    ClearPrompt();
    CWndImpl<QPlainTextEdit>::mousePressEvent(event);
}

void CXEditPrompt::focusInEvent(QFocusEvent* event) {
    CWndImpl<QPlainTextEdit>::focusInEvent(event);
    if (promptShown_) {
        QTextCursor cursor = textCursor();
        // Same caret rule as Reset: focus arriving on a hint puts the caret at the hint's end.
        cursor.setPosition(std::min(static_cast<int>(QString::fromStdString(promptText_).size()),
                                    static_cast<int>(toPlainText().size())));
        setTextCursor(cursor);
        ensureCursorVisible();
    }
}

namespace ThemedEditBorder {

bool Attach(QWidget* edit) {
    // The property marks a widget that is already styled, so a second Attach returns false and
    // keeps the first sheet.
    if (edit == nullptr || edit->property("quilloThemedBorder").toBool()) {
        return false;
    }
    edit->setProperty("quilloThemedBorder", true);
    const QString cls = QString::fromLatin1(edit->metaObject()->className());
    // The rules select by the widget's own class name. This replaces any style sheet the widget
    // had.
    edit->setStyleSheet(
        QStringLiteral("%1 { border: 1px solid #7f9db9; border-radius: 2px; background: white; }"
                       "%1:disabled { border-color: #c9c7ba; background: #f4f4f4; }"
                       "%1:focus { border-color: #3c7fb1; }")
            .arg(cls));
    return true;
}

}  // namespace ThemedEditBorder
