// The 31 provinces and 340 cities from which profiles and the user search pick where someone
// lives. The chosen names (not indexes) are what is stored and sent.
#pragma once

#include <string>
#include <vector>

struct RegionItem {
    int index;  // a province's own index, or a city's province index
    std::string name;
};

class RegionTable {
public:
    static constexpr const char* kRegionAnyText = "不限";

    RegionTable();

    void AddProvince(const std::string& name);
    void AddCity(int provinceIndex, const std::string& name);

    const std::vector<RegionItem>& GetProvinces() const { return provinces_; }
    const std::vector<RegionItem>& GetCities() const { return cities_; }
    int ProvinceCount() const { return provinceCount_; }

    // The city names of a province in table order (the profile dialog's city list).
    std::vector<std::string> CitiesOf(int provinceIndex) const;
    // The search form's lists: "不限" then the provinces; for a province selection (0 = "不限")
    // the single "不限", else that province's cities.
    std::vector<std::string> SearchProvinceChoices() const;
    std::vector<std::string> SearchCityChoices(int selection) const;

private:
    std::vector<RegionItem> cities_;
    std::vector<RegionItem> provinces_;
    int provinceCount_ = 0;
};
