// The province and city table behind the profile and search lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "im/session/RegionTable.h"

namespace {

// A linear search by name that returns -1 when the province is absent.
int IndexOf(const RegionTable& table, const std::string& province) {
    for (const RegionItem& p : table.GetProvinces()) {
        if (p.name == province) {
            return p.index;
        }
    }
    return -1;
}

TEST(RegionTableTest, HoldsTheWholeTableInOrder) {
    const RegionTable table;
    ASSERT_EQ(table.ProvinceCount(), 31);
    ASSERT_EQ(table.GetProvinces().size(), 31u);
    // 31 provinces and 340 cities in all, each province's index equal to its position.
    EXPECT_EQ(table.GetCities().size(), 340u);
    for (int i = 0; i < 31; ++i) {
        EXPECT_EQ(table.GetProvinces()[i].index, i);
    }
    EXPECT_EQ(table.GetProvinces().front().name, "北京");
    EXPECT_EQ(table.GetProvinces().back().name, "新疆");

    struct Case {
        const char* province;
        std::size_t count;
        const char* first;
        const char* last;
    };
    // The four single-city entries list themselves as their only city.
    const Case cases[] = {
        {"北京", 1, "北京", "北京"}, {"上海", 1, "上海", "上海"},        {"天津", 1, "天津", "天津"},
        {"重庆", 1, "重庆", "重庆"}, {"河南", 16, "郑州", "驻马店"},     {"云南", 20, "昆明", "黔东南"},
        {"青海", 8, "西宁", "海西"}, {"新疆", 14, "乌鲁木齐", "阿勒泰"}, {"吉林", 9, "长春", "延边"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.province);
        const auto cities = table.CitiesOf(IndexOf(table, c.province));
        ASSERT_EQ(cities.size(), c.count);
        EXPECT_EQ(cities.front(), c.first);
        EXPECT_EQ(cities.back(), c.last);
    }
}

TEST(RegionTableTest, KeepsTheTableAsItIsIncludingItsOddities) {
    const RegionTable table;
    const auto liaoning = table.CitiesOf(IndexOf(table, "辽宁"));
    // Index 10 of Liaoning is kept with its trailing blank.
    EXPECT_EQ(liaoning.at(10), "盘锦 ");  // with its trailing blank, stored and sent that way

    const auto yunnan = table.CitiesOf(IndexOf(table, "云南"));
    const auto guizhou = table.CitiesOf(IndexOf(table, "贵州"));
    // Yunnan's last four cities, indexes 16 to 19, are also found in Guizhou's list.
    for (std::size_t i = 16; i < 20; ++i) {
        EXPECT_NE(std::find(guizhou.begin(), guizhou.end(), yunnan[i]), guizhou.end()) << yunnan[i];
    }
    const auto henan = table.CitiesOf(IndexOf(table, "河南"));
    EXPECT_NE(std::find(henan.begin(), henan.end(), "东营"), henan.end());
    const auto qinghai = table.CitiesOf(IndexOf(table, "青海"));
    EXPECT_NE(std::find(qinghai.begin(), qinghai.end(), "海南"), qinghai.end());
}

TEST(RegionTableTest, SearchListsStartWithAny) {
    const RegionTable table;
    const auto provinces = table.SearchProvinceChoices();
    // The search lists put one extra entry before the 31 provinces, so every search index is one
    // more than the province index.
    ASSERT_EQ(provinces.size(), 32u);
    EXPECT_EQ(provinces[0], "不限");
    EXPECT_EQ(provinces[1], "北京");
    // Search index 0, the extra entry, offers only itself; index 1 offers Beijing's one city with
    // no extra entry.
    EXPECT_EQ(table.SearchCityChoices(0), std::vector<std::string>{"不限"});
    EXPECT_EQ(table.SearchCityChoices(1), std::vector<std::string>{"北京"});
    // Search index 8 is province index 7.
    EXPECT_EQ(table.SearchCityChoices(8).size(), 14u);  // 辽宁
}

}  // namespace
