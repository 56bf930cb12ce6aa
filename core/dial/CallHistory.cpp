// The call history and its file.
#include "core/dial/CallHistory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/DataFolder.h"
#include "app/Log.h"
#include "core/dial/HistFile.h"
#include "platform/AtomicFile.h"

CallHistory::CallHistory(std::string path) : path_(std::move(path)) {}

bool CallHistory::Load() {
    std::string bytes;
    if (!platform::ReadWholeFile(path_, bytes)) {
        // A missing file is a normal first start: Load returns false but leaves LastError empty.
        lastError_ = errno == ENOENT ? "" : std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    if (bytes.empty()) {
        lastError_.clear();  // an empty file (a save that was cut short before writing) is no history
        return true;
    }
    HistDecodeResult decoded = DecodeHistFile(bytes);
    // Records are appended to any already held, so a second Load adds its records after the first
    // set until Trim cuts the list to nine.
    for (CallRecord& r : decoded.records) {
        records_.push_back(std::move(r));
    }
    // Trimming runs before the damage check, so even a partial read never holds more than
    // kMaxRecords.
    Trim();
    if (!decoded.ok()) {
        lastError_ = decoded.error;
        LogError("CallHistory::Load()",
                 "Hist.dat is damaged (" + decoded.error + "); it is kept as Hist.dat.bad");
        // Keep the damaged bytes for the user: the next save would otherwise overwrite them.
        platform::WriteFileAtomically(path_ + ".bad", bytes);
        return false;
    }
    lastError_.clear();
    return true;
}

bool CallHistory::Save() {
    if (!platform::WriteFileAtomically(path_, EncodeHistFile(records_), 0600)) {
        lastError_ = std::string("cannot write: ") + std::strerror(errno);
        LogError("CallHistory::Save()", lastError_);
        return false;
    }
    return true;
}

void CallHistory::Add(const CallRecord& record) {
    bool found = false;
    for (CallRecord& r : records_) {
        // An existing number keeps its place in the list; only a new number goes to the end, where
        // it can push out the oldest.
        if (r.number == record.number) {
            r.startTime = record.startTime;
            r.endTime = record.endTime;
            found = true;
            break;
        }
    }
    if (!found) {
        records_.push_back(record);
        Trim();
    }
    // The result of Save is not passed on; a failure shows only in LastError and the log.
    Save();
}

void CallHistory::Trim() {
    // The oldest records sit at the front, so twelve records lose their first three.
    while (records_.size() > kMaxRecords) {
        records_.erase(records_.begin());
    }
}

CallHistory& GetCallHistory() {
    // Built on the first call; after that the data folder path stays fixed for the process.
    static CallHistory history(GetDataFolder() + "/Hist.dat");
    return history;
}
