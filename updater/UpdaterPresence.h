// What an updater that was killed leaves behind, and knowing when it may be removed.
//
// Every running updater holds a lock file shared for its whole life. One that gets the lock
// exclusively at its start is the only updater running: nothing of another live updater is there,
// so what it finds of earlier updaters (staged copies in the program folder, download folders in
// the temporary folder) was left by a killed one and is removed before it starts its own work.
// With another updater running nothing is removed; a later run alone does it.
#pragma once

#include "updater/InstallRecovery.h"

#include <functional>
#include <string>

namespace updater {

class UpdaterPresence {
public:
    // Announces this updater until the object goes. When no other updater is running,
    // `whileAlone` runs first, before any other updater can start.
    UpdaterPresence(const std::string& lockPath, const std::function<void()>& whileAlone);
    ~UpdaterPresence();
    UpdaterPresence(const UpdaterPresence&) = delete;
    UpdaterPresence& operator=(const UpdaterPresence&) = delete;

    bool WasAlone() const { return wasAlone_; }
    bool Announced() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    bool wasAlone_ = false;
};

// Settles the program folder (SettleProgramFolder: an install a killed updater cut short is
// finished or undone, its files removed, a left updater image handed back), then removes the
// download folders in the temporary folder that hold nothing but what their mark records (see
// DownloadFolder); a folder that only looks like one stays. Returns what the settling did.
RecoveryResult RemoveUpdateLeftovers(const std::string& programFolder, const std::string& tempRoot);

}  // namespace updater
