// One record of the community directory: the standard search fields plus the community's own
// (name, sex, age group, region, city, paging), as the extended "jabber:iq:search" carries them.
#pragma once

#include <gloox/jid.h>
#include <gloox/tag.h>

#include <list>
#include <string>

namespace quillo {

// Field bits of a search query: the first four are XEP-0055's, the rest the community's.
enum SearchFieldEnum : int {
    SearchFieldFirst = 0x1,
    SearchFieldLast = 0x2,
    SearchFieldNick = 0x4,
    SearchFieldEmail = 0x8,
    SearchFieldSex = 0x10,
    SearchFieldAgeid = 0x20,
    SearchFieldName = 0x40,
    SearchFieldRegion = 0x80,
    SearchFieldLocalcity = 0x100,
    SearchFieldPage = 0x200,
    SearchFieldCapacity = 0x400,
};

class SearchFieldStruct {
public:
    SearchFieldStruct() = default;
    // From an "item" element of a result. An item without a "jid" attribute (or anything that is
    // not an "item") gives an empty record; children of other names are ignored.
    explicit SearchFieldStruct(const gloox::Tag* tag);

    const std::string& name() const { return m_name; }
    const std::string& sex() const { return m_sex; }
    const std::string& ageid() const { return m_ageid; }
    const std::string& page() const { return m_page; }
    const std::string& capacity() const { return m_capacity; }
    const std::string& region() const { return m_region; }
    const std::string& localcity() const { return m_localcity; }
    const std::string& first() const { return m_first; }
    const std::string& last() const { return m_last; }
    const std::string& nick() const { return m_nick; }
    const std::string& email() const { return m_email; }
    const gloox::JID& jid() const { return m_jid; }

    void setName(const std::string& v) { m_name = v; }
    void setSex(const std::string& v) { m_sex = v; }
    void setAgeid(const std::string& v) { m_ageid = v; }
    void setPage(const std::string& v) { m_page = v; }
    void setCapacity(const std::string& v) { m_capacity = v; }
    void setRegion(const std::string& v) { m_region = v; }
    void setLocalcity(const std::string& v) { m_localcity = v; }
    void setFirst(const std::string& v) { m_first = v; }
    void setLast(const std::string& v) { m_last = v; }
    void setNick(const std::string& v) { m_nick = v; }
    void setEmail(const std::string& v) { m_email = v; }
    void setJid(const gloox::JID& v) { m_jid = v; }

    // The value of the element named like a field ("nick", "region", ...); null for other names.
    const std::string* field(const std::string& element) const;
    std::string* field(const std::string& element);

    // An "item" element with the bare JID and every field, always all of them. Caller owns it.
    gloox::Tag* tag() const;

private:
    std::string m_name;
    std::string m_sex;
    std::string m_ageid;
    std::string m_page;
    std::string m_capacity;
    std::string m_region;
    std::string m_localcity;
    std::string m_first;
    std::string m_last;
    std::string m_nick;
    std::string m_email;
    gloox::JID m_jid;
};

typedef std::list<const SearchFieldStruct*> SearchResultList;

}  // namespace quillo
