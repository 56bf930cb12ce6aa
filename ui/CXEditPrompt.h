// An edit box showing a grey hint while it holds no user text; the first key or click clears the
// hint, and the owner brings it back with Reset. While the hint shows, the box reads as empty.
#pragma once

#include <QPlainTextEdit>
#include <string>

#include "ui/CWnd.h"

class CXEditPrompt : public CWndImpl<QPlainTextEdit> {
public:
    explicit CXEditPrompt(QWidget* parent = nullptr);

    void SetPromptText(const std::string& text);
    void Reset();
    // The text-setting rule: empty while the prompt shows is ignored; a text other than the
    // prompt clears the prompt state.
    void SetWindowText(const std::string& text) override;
    // The user's text; empty while the prompt shows.
    std::string GetText() const;
    // Characters in the box, the prompt's included while it shows.
    int GetWindowTextLength() const;
    bool IsPromptShown() const { return promptShown_; }

    COLORREF promptColor = 0x767977;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void Show(const std::string& text);
    void ClearPrompt();
    void ApplyColour();
    bool promptShown_ = true;
    std::string promptText_;
};

// The themed border of an edit field: one look for every attached field, disabled in grey.
namespace ThemedEditBorder {
// False for a null widget or one already attached.
bool Attach(QWidget* edit);
}  // namespace ThemedEditBorder
