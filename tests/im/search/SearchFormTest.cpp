// The search form's criteria from its lists, and the result list's paging buttons.
#include <gtest/gtest.h>

#include "im/search/SearchForm.h"

namespace {

// Only province and city are set here. The unset sex and age indexes give "-1", and the search
// starts on page 0 with ten rows per page.
TEST(SearchFormTest, DefaultsAskForAnyone) {
    SearchFormValues form;
    form.province = "不限";
    form.city = "不限";
    const IMSearchCriteria c = CriteriaFromForm(form);
    EXPECT_EQ(c.sex, "-1");
    EXPECT_EQ(c.ageid, "-1");
    EXPECT_EQ(c.region, "不限");
    EXPECT_EQ(c.localcity, "不限");
    EXPECT_EQ(c.nick, "");
    EXPECT_EQ(c.name, "");
    EXPECT_EQ(c.email, "");
    EXPECT_EQ(c.page, "0");
    EXPECT_EQ(c.capacity, "10");
    // And on the wire the "any" choices are left out.
    const quillo::SearchFieldStruct wire = BuildSearchValues(c);
    // BuildSearchValues drops the "-1" sex and the 不限 region, so a default search sends those
    // fields empty.
    EXPECT_EQ(wire.sex(), "");
    EXPECT_EQ(wire.region(), "");
}

// Sex index 1 gives "0", 2 gives "1" and 0 gives "-1". An age index gives its value less one: 1
// gives "0", 4 gives "3" and 2 gives "1". The page number is passed on as text.
TEST(SearchFormTest, ChoicesMapToTheirCodes) {
    const struct {
        int sexIndex, ageIndex;
        const char *sex, *ageid;
    } cases[] = {{1, 1, "0", "0"}, {2, 4, "1", "3"}, {0, 2, "-1", "1"}};
    for (const auto& k : cases) {
        SearchFormValues form;
        form.sexIndex = k.sexIndex;
        form.ageIndex = k.ageIndex;
        form.nick = "小";
        form.province = "广东";
        form.city = "深圳";
        form.page = 3;
        const IMSearchCriteria c = CriteriaFromForm(form);
        EXPECT_EQ(c.sex, k.sex);
        EXPECT_EQ(c.ageid, k.ageid);
        EXPECT_EQ(c.nick, "小");
        EXPECT_EQ(c.region, "广东");
        EXPECT_EQ(c.localcity, "深圳");
        EXPECT_EQ(c.page, "3");
    }
    EXPECT_EQ(SearchSexChoices().size(), 3u);
    EXPECT_EQ(SearchAgeChoices().back(), "40岁以上");
}

// Previous is enabled from page 1 on. Next is enabled only when the page came back full at ten
// rows, so 9 or 0 rows mark the last page.
TEST(SearchFormTest, PagingButtons) {
    const struct {
        int page, rows;
        bool previous, next;
    } cases[] = {{0, 10, false, true}, {0, 9, false, false}, {1, 10, true, true}, {2, 0, true, false}};
    for (const auto& c : cases) {
        const ResultPaging p = PagingFor(c.page, c.rows);
        EXPECT_EQ(p.previousEnabled, c.previous) << c.page << "/" << c.rows;
        EXPECT_EQ(p.nextEnabled, c.next) << c.page << "/" << c.rows;
    }
}

}  // namespace
