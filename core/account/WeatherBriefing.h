// The weather pop-up's reading of a three-day briefing: codes, temperatures, icons and the city.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "web/WebRecords.h"

namespace weather {

struct Day {
    int code = 0;  // 0: none
    int low = 0;
    int high = 0;
};

struct Briefing {
    std::array<Day, 3> days;  // today, tomorrow, the day after
    std::string city;
    std::size_t daysGiven = 0;  // how many of the three days the reply held
};

// The first city of a reply; missing days keep code 0 and temperatures 0.
Briefing FromReply(const std::vector<CityWeatherRecord>& cities);
// Skin pictures: the large icon of today and the small icon of a day; codes without a picture
// (0 and anything outside 1..32) take the default one.
int LargeIcon(int code);
int SmallIcon(int code);
// "-3℃～5℃".
std::string TemperatureText(const Day& day);
// A city name as the settings may keep it: not empty, no control characters, no "[", "]" or "="
// (which would break the settings file's lines).
bool IsStorableCityName(const std::string& name);

}  // namespace weather
