// Turning the search form's choices into the directory's search values.
#include "im/session/IMSearchCriteria.h"

namespace {
// This is an exact byte comparison, so the "any" text must be in the same encoding as kRegionAny.
std::string UnlessAny(const std::string& value, const char* any) {
    return value == any ? std::string() : value;
}
}  // namespace

quillo::SearchFieldStruct BuildSearchValues(const IMSearchCriteria& criteria) {
    quillo::SearchFieldStruct values;
    values.setEmail(criteria.email);
    values.setRegion(UnlessAny(criteria.region, kRegionAny));
    values.setLocalcity(UnlessAny(criteria.localcity, kRegionAny));
    values.setNick(criteria.nick);
    values.setName(criteria.name);
    // For example, sex "-1" is sent as an empty value while "0" is sent as "0"; email, nick, name,
    // page and capacity pass through unchanged.
    values.setSex(UnlessAny(criteria.sex, "-1"));
    values.setAgeid(UnlessAny(criteria.ageid, "-1"));
    values.setPage(criteria.page);
    values.setCapacity(criteria.capacity);
    return values;
}
