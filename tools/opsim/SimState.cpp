// What the simulated operator knows.
#include "tools/opsim/SimState.h"
#include "tools/opsim/SimCodec.h"

namespace opsim {

// Member initializers run before this body, so the first NextContactId call returns the counter's
// initial value and each seeded contact gets the next id in the order written here.
SimState::SimState() {
    SimAccount a;
    a.id = "10000001";
    a.phone = "13800000001";
    a.password = "quillo1";
    a.name = "张三";
    a.level = 1;
    a.offer = "充值送话费";
    a.principalCents = 1250;
    a.bonusCents = 300;
    // Contact initializers follow SimContact's field order: id, name, fname, lname, phone, email,
    // qq, msn. Each map key is the group id.
    a.groups[1] = {{NextContactId(), "妈妈", "", "", "13900000001", "", "", ""}};
    a.groups[2] = {{NextContactId(), "李四", "四", "李", "13900000002", "lisi@example.com", "10000002", ""},
                   {NextContactId(), "王五", "", "", "02088886666", "", "", "wangwu@example.com"}};
    a.groups[3] = {{NextContactId(), "赵六", "", "", "13900000004", "", "", ""}};
    accounts_.push_back(a);

    SimAccount b;
    b.id = "10000002";
    b.phone = "13800000002";
    b.password = "quillo2";
    b.name = "李四";
    b.level = 3;
    b.offer = "白金会员专享";
    b.principalCents = 120;
    b.bonusCents = 0;
    b.groups[2] = {{NextContactId(), "张三", "", "", "13800000001", "zhangsan@example.com", "", ""}};
    b.groups[4] = {{NextContactId(), "陈老师", "", "", "13900000005", "", "", ""}};
    b.groups[5] = {{NextContactId(), "网友小周", "", "", "13900000006", "", "", ""}};
    accounts_.push_back(b);

    // Friend i gets account 20000000+i and phone "1370000" followed by 1000+i; for i=1 that is
    // 20000001 and 13700001001. The /_sim/friends control path rebuilds the list with the same
    // scheme.
    for (int i = 1; i <= 25; ++i) {
        const std::string n = std::to_string(20000000 + i);  // IM numbers have eight digits
        friends.push_back({"朋友" + std::to_string(i), n, "1370000" + std::to_string(1000 + i)});
    }
    provinces = {{"广东", {"深圳", "广州", "珠海"}},
                 {"北京", {"北京"}},
                 {"上海", {"上海"}},
                 {"四川", {"成都", "绵阳"}},
                 {"浙江", {"杭州", "宁波", "温州"}},
                 {"江苏", {"南京", "苏州", "无锡"}}};
}

// Matches the id or the phone, and the first account in insertion order wins. An empty key never
// matches, even an account whose id or phone is empty.
SimAccount* SimState::FindAccount(const std::string& idOrPhone) {
    for (SimAccount& a : accounts_) {
        if (!idOrPhone.empty() && (a.id == idOrPhone || a.phone == idOrPhone)) {
            return &a;
        }
    }
    return nullptr;
}

// Splits at the first comma only, so the password part may itself contain commas. Text with no
// comma gives null.
SimAccount* SimState::Authenticate(const std::string& credentials) {
    const std::size_t comma = credentials.find(',');
    if (comma == std::string::npos) {
        return nullptr;
    }
    SimAccount* a = FindAccount(credentials.substr(0, comma));
    return a != nullptr && a->password == credentials.substr(comma + 1) ? a : nullptr;
}

// Matching is by id only. A match is replaced whole, contacts and logs included; otherwise the
// account is appended.
void SimState::PutAccount(SimAccount account) {
    for (SimAccount& a : accounts_) {
        if (a.id == account.id) {
            a = std::move(account);
            return;
        }
    }
    accounts_.push_back(std::move(account));
}

std::string SimState::Catalog() const {
    // An override is served exactly as stored, with no escaping or checking.
    if (!release.catalogOverride.empty()) {
        return release.catalogOverride;
    }
    // Every generated attribute value and file name goes through EscapeMarkup, so quotes or
    // ampersands in a release field cannot end the attribute early.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<releases Version=\"" +
                      EscapeMarkup(release.version) + "\" PackageLink=\"" +
                      EscapeMarkup(release.packageLink) + "\" Description=\"" +
                      EscapeMarkup(release.description) + "\">\n";
    for (const std::string& f : release.files) {
        xml += "  <files Name=\"" + EscapeMarkup(f) + "\"/>\n";
    }
    return xml + "</releases>\n";
}

}  // namespace opsim
