// One entry of the dial service's list of known call lines.
#pragma once

#include <string>

struct SCallStruct {
    int lineId = 0;
    std::string text;  // the peer's number
};
