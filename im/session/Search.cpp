// Requests, replies and the query element of the extended directory search.
#include "im/session/Search.h"

#include <gloox/iq.h>

namespace quillo {

namespace {

const std::string kXmlnsSearch = "jabber:iq:search";
const std::string kXmlnsData = "jabber:x:data";
// The library compares incoming stanzas against this filter to decide which "query" elements it
// turns into this extension.
const std::string kFilter = "/iq/query[@xmlns='" + kXmlnsSearch + "']";

// Elements of a search request, in the order they are sent, with their bits.
struct FieldElement {
    int bit;
    const char* name;
};
// Serves both directions. tag() writes the request fields in this order, and the parsing
// constructor maps element names back to their bits.
const FieldElement kRequestOrder[] = {
    {SearchFieldFirst, "first"},         {SearchFieldLast, "last"},         {SearchFieldNick, "nick"},
    {SearchFieldEmail, "email"},         {SearchFieldName, "name"},         {SearchFieldRegion, "region"},
    {SearchFieldLocalcity, "localcity"}, {SearchFieldSex, "sex"},           {SearchFieldAgeid, "ageid"},
    {SearchFieldPage, "page"},           {SearchFieldCapacity, "capacity"},
};

}  // namespace

// -1 sets every bit, so tag() writes all eleven field elements of the request, empty values
// included.
Search::Query::Query(const SearchFieldStruct& values)
    : StanzaExtension(gloox::ExtSearch), m_fields(-1), m_values(values) {}

// Anything that is not a search "query" leaves the query empty with no bits. Later "instructions"
// elements overwrite earlier ones, and only the first data form is kept. Children named like
// fields only set their bit, and their values are not read. Children with any other name are
// ignored.
Search::Query::Query(const gloox::Tag* tag) : StanzaExtension(gloox::ExtSearch) {
    if (!tag || tag->name() != "query" || tag->xmlns() != kXmlnsSearch) {
        return;
    }
    for (const gloox::Tag* child : tag->children()) {
        const std::string& name = child->name();
        if (name == "instructions") {
            m_instructions = child->cdata();
        } else if (name == "item") {
            m_srl.push_back(new SearchFieldStruct(child));
        } else if (name == "x" && child->xmlns() == kXmlnsData) {
            if (!m_form) {
                m_form = std::make_unique<gloox::DataForm>(child);
            }
        } else {
            for (const FieldElement& f : kRequestOrder) {
                if (name == f.name) {
                    m_fields |= f.bit;
                }
            }
        }
    }
}

// Result items are allocated by the parsing constructor and by clone(), and belong to this query.
Search::Query::~Query() {
    for (const SearchFieldStruct* item : m_srl) {
        delete item;
    }
}

const std::string& Search::Query::filterString() const {
    return kFilter;
}

// A form takes precedence over everything else. Without a form and without bits the element stays
// bare, which is what a field fetch sends. Instructions and items are written only in the field
// branch.
gloox::Tag* Search::Query::tag() const {
    auto* query = new gloox::Tag("query");
    query->setXmlns(kXmlnsSearch);
    if (m_form) {
        query->addChild(m_form->tag());
    } else if (m_fields) {
        if (!m_instructions.empty()) {
            new gloox::Tag(query, "instructions", m_instructions);
        }
        for (const FieldElement& f : kRequestOrder) {
            if (m_fields & f.bit) {
                // Every name in kRequestOrder is one that SearchFieldStruct::field maps, so the
                // pointer is never null here.
                new gloox::Tag(query, f.name, *m_values.field(f.name));
            }
        }
        for (const SearchFieldStruct* item : m_srl) {
            query->addChild(item->tag());
        }
    }
    return query;
}

// A deep copy: items are copied one by one, so the clone and the original each delete only their
// own.
gloox::StanzaExtension* Search::Query::clone() const {
    auto* q = new Query();
    if (m_form) {
        // Through its element: gloox's DataForm copy constructor leaks the reported fields.
        const std::unique_ptr<gloox::Tag> form(m_form->tag());
        q->m_form = std::make_unique<gloox::DataForm>(form.get());
    }
    q->m_fields = m_fields;
    q->m_values = m_values;
    q->m_instructions = m_instructions;
    for (const SearchFieldStruct* item : m_srl) {
        q->m_srl.push_back(new SearchFieldStruct(*item));
    }
    return q;
}

// The library keeps this prototype and calls its newInstance for every matching "query" element.
// That is how replies arrive as Query objects in handleIqID.
Search::Search(gloox::ClientBase* parent) : m_parent(parent) {
    if (m_parent) {
        m_parent->registerStanzaExtension(new Query());
    }
}

// Unregistering keeps replies that are still outstanding from reaching a destroyed handler.
Search::~Search() {
    if (m_parent) {
        m_parent->removeIDHandler(this);
    }
}

void Search::fetchSearchFields(const gloox::JID& directory, SearchHandler* sh) {
    send(directory, gloox::IQ::Get, new Query(), FetchSearchFields, sh);
}

void Search::search(const gloox::JID& directory, const SearchFieldStruct& values, SearchHandler* sh) {
    send(directory, gloox::IQ::Set, new Query(values), DoSearch, sh);
}

void Search::send(const gloox::JID& directory, gloox::IQ::IqType type, Query* query, IdType context,
                  SearchHandler* sh) {
    // Takes ownership at once, so the query is deleted on the early return too.
    std::unique_ptr<Query> owned(query);
    if (!m_parent || !directory || !sh) {
        return;
    }
    const std::string id = m_parent->getID();
    gloox::IQ iq(type, directory, id);
    iq.addExtension(owned.release());
    // The handler pointer is kept until its reply arrives. The handler has to outlive the request,
    // since nothing else removes it.
    m_track[id] = sh;
    m_parent->send(iq, this, context);
}

// An id that is not tracked is ignored. The entry is erased before any handler runs, so each
// request is answered at most once, even when the reply is then dropped.
void Search::handleIqID(const gloox::IQ& iq, int context) {
    auto it = m_track.find(iq.id());
    if (it == m_track.end()) {
        return;
    }
    SearchHandler* sh = it->second;
    m_track.erase(it);

    if (iq.subtype() == gloox::IQ::Error) {
        sh->handleSearchError(iq.from(), iq.error());
        return;
    }
    // Replies of any other type (get or set) are dropped once their tracking has been removed.
    if (iq.subtype() != gloox::IQ::Result) {
        return;
    }
    // A single static empty query stands in for a missing element, so the handlers below always
    // receive a query and see no fields and no items.
    static const Query kEmpty;
    const Query* q = iq.findExtension<Query>(gloox::ExtSearch);
    if (!q) {
        q = &kEmpty;  // a result without a query element: no fields, no items
    }
    if (context == FetchSearchFields) {
        if (q->form()) {
            sh->handleSearchFields(iq.from(), q->form());
        } else {
            sh->handleSearchFields(iq.from(), q->fields(), q->instructions());
        }
    } else if (context == DoSearch) {
        if (q->form()) {
            sh->handleSearchResult(iq.from(), q->form());
        } else {
            sh->handleSearchResult(iq.from(), q->result());
        }
    }
}

}  // namespace quillo
