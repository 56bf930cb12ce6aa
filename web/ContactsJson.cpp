// The phone book's JSON form "grps".
#include "web/ContactsJson.h"

#include "web/JsonRead.h"

namespace WEB_INTERFACE {

// Each group becomes one object in the array. A group with no contacts gets no "cons" key, and a
// group with grpid 0 and an empty name and no contacts is written as {}.
Json::Value WriteContactGroups(const std::vector<ContactGroupRecord>& groups, bool allFields) {
    Json::Value array(Json::arrayValue);
    for (const ContactGroupRecord& group : groups) {
        Json::Value g(Json::objectValue);
        if (group.grpid > 0) {
            g["grpid"] = group.grpid;
        }
        if (!group.grpname.empty()) {
            g["grpname"] = group.grpname;
        }
        Json::Value cons(Json::arrayValue);
        for (const ContactRecord& c : group.cons) {
            Json::Value con(Json::objectValue);
            if (c.id > 0) {
                con["id"] = c.id;
            }
            // These two keys are written even when their text is empty.
            con["name"] = c.name;
            con["phone"] = c.phone;
            // With allFields, an empty email, qq or msn is sent as "" rather than being left out.
            // Without it, a contact with only a name and a phone gets just those two keys (and
            // "id" when above 0).
            if (allFields || !c.email.empty()) {
                con["email"] = c.email;
            }
            if (allFields || !c.qq.empty()) {
                con["qq"] = c.qq;
            }
            if (allFields || !c.msn.empty()) {
                con["msn"] = c.msn;
            }
            cons.append(con);
        }
        if (!cons.empty()) {
            g["cons"] = cons;
        }
        array.append(g);
    }
    return array;
}

// The list is only touched after the body has parsed as JSON.
bool ReadContactGroups(const std::string& body, std::vector<ContactGroupRecord>& groups) {
    Json::Value root;
    if (!ParseJson(body, root)) {
        return false;
    }
    return ReadContactGroups(root, groups);
}

// Appends one record per element of "grps" and returns true once all of them are appended. grpname
// is never read, so the records it appends keep their default grpname.
bool ReadContactGroups(const Json::Value& root, std::vector<ContactGroupRecord>& groups) {
    for (const Json::Value& g : ReadArray(root, "grps")) {
        ContactGroupRecord group;
        group.grpid = ReadInt(g, "grpid");
        for (const Json::Value& c : ReadArray(g, "cons")) {
            ContactRecord con;
            con.id = ReadInt(c, "id");
            con.phone = ReadText(c, "phone");
            con.fname = ReadText(c, "fname");
            con.lname = ReadText(c, "lname");
            con.name = ReadText(c, "name");
            con.email = ReadText(c, "email");
            con.msn = ReadText(c, "msn");
            con.qq = ReadText(c, "qq");
            group.cons.push_back(std::move(con));
        }
        groups.push_back(std::move(group));
    }
    return true;
}

}  // namespace WEB_INTERFACE
