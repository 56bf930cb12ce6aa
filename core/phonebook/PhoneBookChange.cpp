// What a failed phone-book change tells the user.
#include "core/phonebook/PhoneBookChange.h"

PhoneBookChange PhoneBookChange::Of(Kind kind, const std::vector<ContactGroupRecord>& groups) {
    PhoneBookChange change;
    change.kind = kind;
    // Every contact in every group is counted and only the first one seen keeps its name; with no
    // contacts the name stays empty and the count stays 0.
    for (const ContactGroupRecord& group : groups) {
        for (const ContactRecord& contact : group.cons) {
            if (change.contacts++ == 0) {
                change.name = contact.name;
            }
        }
    }
    return change;
}

// The text is the action with its subject, followed by a sentence chosen by the result.
std::string ChangeFailureText(const PhoneBookChange& change, WebResult result) {
    std::string who = "联系人“" + change.name + "”";
    // The total is appended after the first name: with 3 contacts the text names the first and
    // then gives 3.
    if (change.contacts > 1) {
        who += "等" + std::to_string(change.contacts) + "个联系人";
    }
    std::string what;
    switch (change.kind) {
        case PhoneBookChange::kAdd:
            what = "添加" + who;
            break;
        case PhoneBookChange::kModify:
            what = "修改" + who;
            break;
        case PhoneBookChange::kDelete:
            what = "删除" + who;
            break;
        case PhoneBookChange::kMove:
            what = "把" + who + "移到其他组";
            break;
    }
    switch (result) {
        case WebResult::kRefused:
            return what + "没有成功：服务器拒绝了这项修改，它没有保存。通讯录将按服务器上的内容重新载入。";
        case WebResult::kNotSent:
            return what +
                   "没有成功：无法连接到服务器，这项修改没有保存。服务器恢复后，通讯录将按服务器上的内容重新"
                   "载入。";
        // kDone and kUnknown both fall through to the unknown-result text after the switch.
        case WebResult::kDone:  // never shown
        case WebResult::kUnknown:
            break;
    }
    return what +
           "的结果未知：服务器没有应答，这项修改可能已经保存，也可能没有保存。服务器恢复应答后，通讯录将按服"
           "务器上的内容重新载入。";
}
