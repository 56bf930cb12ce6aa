// The message boxes of the updater, behind a service that tests answer.
#pragma once

#include <memory>
#include <string>

namespace updater {

class Prompter {
public:
    virtual ~Prompter() = default;
    // An information box with an OK button.
    virtual void Inform(const std::string& caption, const std::string& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
};

// Answers from a script file instead of the screen, for runs without a user: each line of the
// file is one answer ("yes" or "no") taken in order (No when the lines run out); every box is
// appended to "<file>.log" as "caption|text|answer". Selected by the environment variable
// QUILLO_PROMPT_SCRIPT; nullptr when it is not set.
std::unique_ptr<Prompter> MakeScriptedPrompterFromEnvironment();

}  // namespace updater
