// A small per-user store of named string values in place of the registry's current-user hive.
//
// Values live in one file, <config>/quillo/registry.dat, rewritten atomically on each change.
// Key paths compare without regard to ASCII case, as registry keys do; value names likewise.
// One key is special: values under "Software\Microsoft\Windows\CurrentVersion\Run" are programs
// started at logon, so each is an XDG autostart entry <config>/autostart/<name>.desktop instead.
#pragma once

#include <optional>
#include <string>

namespace platform {

class RegistryStore {
public:
    // The store of the current user under $XDG_CONFIG_HOME (or ~/.config).
    RegistryStore();
    // A store over explicit folders (tests).
    RegistryStore(std::string storeFolder, std::string autostartFolder);

    // Creates the key when missing. False (errno set) when it cannot be saved.
    bool CreateKey(const std::string& keyPath);
    // Creates the key when missing and sets the value. False (errno set) when it cannot be saved.
    bool CreateKeyAndSetValue(const std::string& keyPath, const std::string& valueName,
                              const std::string& value);
    // False (errno = ENOENT) when the key does not exist; otherwise removes the value if present.
    bool OpenKeyAndDeleteValue(const std::string& keyPath, const std::string& valueName);
    bool KeyExists(const std::string& keyPath) const;
    std::optional<std::string> GetValue(const std::string& keyPath, const std::string& valueName) const;

    // The autostart entry that stands for a value under the logon key.
    std::string AutostartFile(const std::string& valueName) const;
    static bool IsRunAtLogonKey(const std::string& keyPath);

private:
    std::string storeFile_;
    std::string autostartFolder_;
};

// The Exec line of a desktop entry for a command line of quoted or blank-separated arguments.
std::string DesktopExecLine(const std::string& commandLine);

}  // namespace platform
