// The user search form's lists and the criteria it sends, and the result list's paging buttons,
// without the widgets.
#pragma once

#include <string>
#include <vector>

#include "im/session/IMSearchCriteria.h"

// Rows a result page holds; a shorter page is the last one.
inline constexpr int kSearchPageRows = 10;

const std::vector<std::string>& SearchSexChoices();  // 不限, 男, 女
const std::vector<std::string>& SearchAgeChoices();  // 不限 and four age groups

// What the form shows when 查找 is pressed (or a result page asks for another page).
struct SearchFormValues {
    std::string nick, name, email;
    int sexIndex = 0;      // in SearchSexChoices
    int ageIndex = 0;      // in SearchAgeChoices
    std::string province;  // selected entry's text; empty when the list has none
    std::string city;
    int page = 0;
};

IMSearchCriteria CriteriaFromForm(const SearchFormValues& form);

struct ResultPaging {
    bool previousEnabled = false;
    bool nextEnabled = false;
};
ResultPaging PagingFor(int page, int rows);
