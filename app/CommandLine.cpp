// Process-wide argument list, guarded because any thread may look at it.
#include "app/CommandLine.h"

#include <mutex>

#include "Common/TextConversion.h"

namespace {

// Guards g_args, since any thread may read it while SetProcessCommandLine replaces it.
std::mutex g_lock;
std::vector<std::wstring> g_args;

// Only A to Z are folded; every other character, non-ASCII included, compares as it is.
wchar_t FoldAscii(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool EqualIgnoringAsciiCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

void SetProcessCommandLine(int argc, const char* const* argv) {
    std::vector<std::wstring> args;
    // The loop stops at argc or at the first null entry, whichever comes first.
    for (int i = 0; i < argc && argv && argv[i]; ++i) {
        args.push_back(AnsiToWide(argv[i]));
    }
    SetProcessCommandLine(std::move(args));
}

void SetProcessCommandLine(std::vector<std::wstring> args) {
    std::lock_guard guard(g_lock);
    g_args = std::move(args);
}

std::vector<std::wstring> GetProcessCommandLine() {
    std::lock_guard guard(g_lock);
    // A copy is returned, so callers read a snapshot without holding the lock.
    return g_args;
}

int FindCommandLineSwitch(const std::wstring& commandSwitch) {
    const auto args = GetProcessCommandLine();
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (EqualIgnoringAsciiCase(args[i], commandSwitch)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::wstring GetCommandLineArg(int index) {
    const auto args = GetProcessCommandLine();
    if (index < 0 || static_cast<std::size_t>(index) >= args.size()) {
        return {};
    }
    return args[static_cast<std::size_t>(index)];
}

std::wstring GetCommandLineSwitchValue(const std::wstring& commandSwitch) {
    const int index = FindCommandLineSwitch(commandSwitch);
    // Example: arguments "prog", "/P", "file.txt" and switch "/p" give index 1, so argument 2 is
    // returned. When "/P" is last, index 2 is past the end and the value is empty.
    return index < 0 ? std::wstring() : GetCommandLineArg(index + 1);
}
