// Helpers of the UI tests: screenshots under the build folder, a window that records messages.
#pragma once

#include <QImage>
#include <QWidget>
#include <string>
#include <vector>

#include "ui/CDialog.h"

// Saves the widget's picture as <build>/screenshots/<name>.png and returns it.
QImage SaveScreenshot(QWidget& widget, const std::string& name);
QString ScreenshotPath(const std::string& name);

struct RecordedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT notifyCode;  // for WM_NOTIFY: the header's code
};

// A plain dialog that records every message it handles (on the UI thread).
class RecordingDialog : public CDialog {
public:
    explicit RecordingDialog(QWidget* parent = nullptr) : CDialog(100, parent) {}
    std::vector<RecordedMessage> messages;
    std::vector<RecordedMessage> Of(UINT message) const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Runs posted events until the predicate holds or the time runs out. The default deadline is
// generous: it is only reached when something is wrong, and a loaded machine must not get there.
bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = 30000);
