// What the user search form asks the directory for, and the search values built from it.
#pragma once

#include <string>

#include "im/session/SearchFieldStruct.h"

// The "any" choice of the region lists.
inline constexpr const char* kRegionAny = "不限";

struct IMSearchCriteria {
    std::string nick;
    std::string name;
    std::string region;       // province name, or "不限"
    std::string localcity;    // city name, or "不限"
    std::string ageid = "0";  // "0".."3", "-1" for any
    std::string email;
    std::string sex = "0";  // "0" or "1", "-1" for any
    std::string page = "0";
    std::string capacity = "10";

    void Assign(const IMSearchCriteria& other) { *this = other; }
};

// The values a search sends: "不限" and "-1" become empty, first and last stay empty.
quillo::SearchFieldStruct BuildSearchValues(const IMSearchCriteria& criteria);
