// The updater's message boxes on screen.
#pragma once

#include "updater/Prompter.h"

class QMessageBox;

namespace updater {

class QtPrompter : public Prompter {
public:
    void Inform(const std::string& caption, const std::string& text) override;
    bool AskYesNo(const std::string& caption, const std::string& text) override;
};

// Fills a box with the caption, the plain text, the icon and the buttons ("确定", or "是" and
// "否" for a question), their texts set here since Qt's own translations are not shipped.
void SetUpPromptBox(QMessageBox& box, bool question, const std::string& caption, const std::string& text);

}  // namespace updater
