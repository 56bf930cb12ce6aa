// XDG folders; user-dirs.dirs is a shell fragment of lines XDG_X_DIR="$HOME/..." .
#include "platform/XdgPaths.h"

#include <fcntl.h>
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

std::string CacheFolder() {
    const std::string home = HomeFolder();
    return EnvOr("XDG_CACHE_HOME", home.empty() ? std::string() : home + "/.cache");
}

std::string RuntimeFolder() {
    if (const char* env = std::getenv("XDG_RUNTIME_DIR"); env && *env) {
        return env;
    }
    // Without a login session (ssh without one, su, cron) there is no runtime folder. It is never
    // one of a fixed name in /tmp: another user may make or remove that name at any moment, and a
    // choice that follows what is there gives two processes of this user (the program and the
    // updater, or two starts) different locks. The user's own cache folder is the same for all of
    // them, whatever anyone else does.
    const std::string cache = CacheFolder();
    if (cache.empty()) {
        errno = ENOENT;  // no home folder
        return {};
    }
    const std::string own = cache + "/quillo-runtime";
    if (!MakeFolders(cache, 0700)) {
        return {};
    }
    return TakePrivateFolder(own) ? own : std::string();
}

bool TakePrivateFolder(const std::string& path) {
    const bool made = ::mkdir(path.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
        return false;
    }
    // Looked at through a descriptor that cannot have followed a link, so what is checked is what
    // the name is.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;  // a link (ELOOP) or not a folder (ENOTDIR)
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && made && (st.st_mode & 07777) != 0700) {
        ok = ::fchmod(fd, 0700) == 0 && ::fstat(fd, &st) == 0;  // a umask took the owner's bits
    }
    ::close(fd);
    if (!ok) {
        return false;
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) {
        errno = EPERM;
        return false;
    }
    return true;
}

std::string RuntimeFile(const std::string& name) {
    const std::string folder = RuntimeFolder();
    return folder.empty() ? std::string() : folder + "/" + name;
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
