// Reading and writing one directory record as an "item" element.
#include "im/session/SearchFieldStruct.h"

namespace quillo {

namespace {
// Children of a written item, in the order the directory expects them.
const char* const kItemOrder[] = {"first", "last", "nick",     "email",  "name",     "sex",
                                  "ageid", "page", "capacity", "region", "localcity"};
}  // namespace

// The JID is taken from the attribute. Each child named like a field sets that field to its
// character data, so a repeated child keeps the last value, and other children are ignored.
SearchFieldStruct::SearchFieldStruct(const gloox::Tag* tag) {
    if (!tag || tag->name() != "item" || !tag->hasAttribute("jid")) {
        return;
    }
    m_jid.setJID(tag->findAttribute("jid"));
    for (const gloox::Tag* child : tag->children()) {
        if (std::string* value = field(child->name())) {
            *value = child->cdata();
        }
    }
}

// Shares the non-const lookup, so both overloads map exactly the same names.
const std::string* SearchFieldStruct::field(const std::string& element) const {
    return const_cast<SearchFieldStruct*>(this)->field(element);
}

// A chain of string comparisons. Callers that dereference the result, such as tag() and
// Search::Query::tag, rely on passing only names from this list.
std::string* SearchFieldStruct::field(const std::string& element) {
    if (element == "first")
        return &m_first;
    if (element == "last")
        return &m_last;
    if (element == "nick")
        return &m_nick;
    if (element == "email")
        return &m_email;
    if (element == "name")
        return &m_name;
    if (element == "region")
        return &m_region;
    if (element == "localcity")
        return &m_localcity;
    if (element == "sex")
        return &m_sex;
    if (element == "ageid")
        return &m_ageid;
    if (element == "page")
        return &m_page;
    if (element == "capacity")
        return &m_capacity;
    return nullptr;
}

// Writes the bare JID, so any resource is dropped. Every field is written in kItemOrder, even when
// its value is empty.
gloox::Tag* SearchFieldStruct::tag() const {
    auto* item = new gloox::Tag("item");
    item->addAttribute("jid", m_jid.bare());
    for (const char* name : kItemOrder) {
        new gloox::Tag(item, name, *field(name));
    }
    return item;
}

}  // namespace quillo
