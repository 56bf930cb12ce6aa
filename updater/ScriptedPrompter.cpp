// The script-driven prompt service.
#include "updater/Prompter.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace updater {
namespace {

class ScriptedPrompter : public Prompter {
public:
    // All answers are read here. A file that cannot be opened yields none, so every question is
    // then answered No.
    explicit ScriptedPrompter(std::string path) : path_(std::move(path)) {
        std::ifstream in(path_);
        for (std::string line; std::getline(in, line);) {
            // A trailing carriage return is dropped, so a script with CRLF line ends still matches
            // "yes".
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            answers_.push_back(line);
        }
    }

    // An information box takes no answer from the script; it is only logged.
    void Inform(const std::string& caption, const std::string& text) override { Record(caption, text, "ok"); }

    bool AskYesNo(const std::string& caption, const std::string& text) override {
        std::lock_guard lock(mutex_);
        // Only the exact line "yes" counts as Yes. The counter keeps advancing past the last line,
        // so later questions stay No.
        bool yes = next_ < answers_.size() && answers_[next_] == "yes";
        ++next_;
        RecordLocked(caption, text, yes ? "yes" : "no");
        return yes;
    }

private:
    void Record(const std::string& caption, const std::string& text, const char* answer) {
        std::lock_guard lock(mutex_);
        RecordLocked(caption, text, answer);
    }
    void RecordLocked(const std::string& caption, const std::string& text, const char* answer) {
        // Newlines become spaces, so each box fills exactly one log line.
        std::string flat = text;
        for (char& c : flat) {
            if (c == '\n')
                c = ' ';
        }
        // The log is opened in append mode for each box and closed at once. This happens under the
        // mutex, so boxes from different threads do not interleave.
        std::ofstream(path_ + ".log", std::ios::app) << caption << '|' << flat << '|' << answer << '\n';
    }

    std::mutex mutex_;
    std::string path_;
    std::vector<std::string> answers_;
    std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<Prompter> MakeScriptedPrompterFromEnvironment() {
    const char* path = std::getenv("QUILLO_PROMPT_SCRIPT");
    if (path == nullptr || *path == '\0') {
        return nullptr;
    }
    return std::make_unique<ScriptedPrompter>(path);
}

}  // namespace updater
