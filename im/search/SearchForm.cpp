/*
 * Provides the search form's fixed choice lists, turns the form's values into the criteria strings
 * the search sends, and decides which paging buttons are enabled.
 */
#include "im/search/SearchForm.h"

const std::vector<std::string>& SearchSexChoices() {
    static const std::vector<std::string> choices{"不限", "男", "女"};
    return choices;
}

const std::vector<std::string>& SearchAgeChoices() {
    static const std::vector<std::string> choices{"不限", "16~22岁", "23~30岁", "31~40岁", "40岁以上"};
    return choices;
}

IMSearchCriteria CriteriaFromForm(const SearchFormValues& form) {
    IMSearchCriteria c;
    // The indices shift down by one, so 不限 (0) becomes "-1", 男 becomes "0" and 女 becomes "1"; the
    // age groups do the same.
    c.sex = std::to_string(form.sexIndex - 1);
    c.ageid = std::to_string(form.ageIndex - 1);
    c.localcity = form.city;
    c.email = form.email;
    c.nick = form.nick;
    c.region = form.province;
    c.name = form.name;
    c.page = std::to_string(form.page);
    c.capacity = std::to_string(kSearchPageRows);
    return c;
}

ResultPaging PagingFor(int page, int rows) {
    // Previous is enabled on any page after the first. Next is enabled only for a full page: 10
    // rows enables it, 9 rows does not.
    return {page > 0, rows >= kSearchPageRows};
}
