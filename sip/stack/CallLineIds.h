// Call line ids: 1112..32767 from one process-wide counter; ids of 1110 or less mean "current".
#pragma once

namespace CallLineIds {

constexpr int kFirst = 1112;
constexpr int kLast = 32767;
constexpr int kCurrentLine = 1;      // what callers pass for "the current line"
constexpr int kAliasCeiling = 1110;  // any id up to this one means the current line

// The next id: the counter starts at 1111, so the first id is 1112; after 32767 comes 1112.
int Next();
inline bool MeansCurrentLine(int id) {
    return id <= kAliasCeiling;
}

}  // namespace CallLineIds
