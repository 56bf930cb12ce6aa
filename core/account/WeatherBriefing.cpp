// Reading a weather briefing.
#include "core/account/WeatherBriefing.h"

namespace weather {

namespace {

constexpr int kHighestCode = 32;

bool HasPicture(int code) {
    return code >= 1 && code <= kHighestCode;
}

}  // namespace

Briefing FromReply(const std::vector<CityWeatherRecord>& cities) {
    Briefing b;
    if (cities.empty()) {
        return b;
    }
    const CityWeatherRecord& city = cities.front();
    b.city = city.cn;
    // Copies at most three days; daysGiven ends as the smaller of 3 and the reply's day count, and
    // stays 0 for a city with no days.
    for (std::size_t i = 0; i < b.days.size() && i < city.wea.size(); ++i) {
        b.days[i] = {city.wea[i].wc, city.wea[i].lt, city.wea[i].ht};
        b.daysGiven = i + 1;
    }
    return b;
}

int LargeIcon(int code) {
    // Code 5 maps to 3059; 0, negative codes and codes above 32 all take 3087.
    return HasPicture(code) ? 3054 + code : 3087;
}

int SmallIcon(int code) {
    // The same mapping from a base of 3108, with 3141 as the default.
    return HasPicture(code) ? 3108 + code : 3141;
}

std::string TemperatureText(const Day& day) {
    return std::to_string(day.low) + "℃～" + std::to_string(day.high) + "℃";
}

bool IsStorableCityName(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above pass, so multibyte names such as UTF-8 city names are kept.
        if (u < 0x20 || u == 0x7F || c == '[' || c == ']' || c == '=') {
            return false;
        }
    }
    return true;
}

}  // namespace weather
