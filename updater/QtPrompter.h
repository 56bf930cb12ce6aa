// The updater's message boxes on screen.
#pragma once

#include "updater/Prompter.h"

namespace updater {

class QtPrompter : public Prompter {
public:
    void Inform(const std::string& caption, const std::string& text) override;
    bool AskYesNo(const std::string& caption, const std::string& text) override;
};

}  // namespace updater
