// The call being made or taken, as the call history stores it.
#pragma once

#include <string>

struct CallRecord {
    std::string number;     // the dialed number as the dial panel shows it
    std::string startTime;  // connection time in asctime form, " " while the callee rang, "" before
    std::string endTime;    // end time in asctime form

    void Reset() { *this = CallRecord{}; }
    bool operator==(const CallRecord&) const = default;
};
