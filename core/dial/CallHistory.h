// The call history: the numbers of the last calls with their connection and end times, kept in
// "Hist.dat" in the data folder. Owned by the UI thread.
//
// Each added call is written to the file at once (temporary file, then rename), so a crash loses
// no history. A damaged file is moved aside to "Hist.dat.bad" before anything overwrites it; the
// records read whole before the damage are kept.
#pragma once

#include <string>
#include <vector>

#include "core/dial/CallRecord.h"

class CallHistory {
public:
    static constexpr std::size_t kMaxRecords = 9;

    explicit CallHistory(std::string path);

    // Reads the file, appending its records to the list (then keeping the newest 9). False when
    // the file cannot be opened or is damaged (a damaged file's whole records are still taken).
    bool Load();
    // Writes the whole list; false when the file cannot be written (the old file stays).
    bool Save();
    // A finished call: an existing number gets the new times in place, a new number is appended
    // (the oldest dropped beyond 9). Then the file is written.
    void Add(const CallRecord& record);

    const std::vector<CallRecord>& Records() const { return records_; }
    const std::string& Path() const { return path_; }
    // The last load or save problem, for the log and tests; empty when none.
    const std::string& LastError() const { return lastError_; }

private:
    void Trim();

    std::string path_;
    std::vector<CallRecord> records_;
    std::string lastError_;
};

// The process's history over "Hist.dat" in the data folder, created on first use.
CallHistory& GetCallHistory();
