// XDG folders; user-dirs.dirs is a shell fragment of lines XDG_X_DIR="$HOME/..." .
#include "platform/XdgPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace platform {

namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return (value && *value) ? std::string(value) : fallback;
}

}  // namespace

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        return pw->pw_dir;
    }
    return {};
}

std::string ConfigFolder() {
    const std::string home = HomeFolder();
    return EnvOr("XDG_CONFIG_HOME", home.empty() ? std::string() : home + "/.config");
}

std::string DocumentsFolder() {
    const std::string home = HomeFolder();
    if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env && *env) {
        return env;
    }
    if (home.empty()) {
        return {};
    }
    std::ifstream dirs(ConfigFolder() + "/user-dirs.dirs");
    for (std::string line; std::getline(dirs, line);) {
        const std::string prefix = "XDG_DOCUMENTS_DIR=\"";
        if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"') {
            continue;
        }
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        if (value.rfind("$HOME", 0) == 0) {
            value = home + value.substr(5);
        }
        if (!value.empty() && value.front() == '/' && value != home && value != home + "/") {
            return value;
        }
    }
    return home + "/Documents";
}

std::string RuntimeFolder() {
    if (const char* env = std::getenv("XDG_RUNTIME_DIR"); env && *env) {
        return env;
    }
    const std::string fallback = "/tmp/quillo-runtime-" + std::to_string(::getuid());
    MakeFolders(fallback, 0700);
    return fallback;
}

bool MakeFolders(const std::string& path, unsigned mode) {
    if (path.empty()) {
        return false;
    }
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
