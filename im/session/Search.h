// The extended "jabber:iq:search" (XEP-0055 with the community's extra fields and paging).
//
// Used in place of the library's own search: it registers its Query as the client's search
// extension, sends field and search requests, and routes each reply by IQ id to the handler
// that asked. Runs on the thread that owns the client.
#pragma once

#include <gloox/clientbase.h>
#include <gloox/dataform.h>
#include <gloox/iq.h>
#include <gloox/iqhandler.h>
#include <gloox/stanzaextension.h>

#include <map>
#include <memory>
#include <string>

#include "im/session/SearchFieldStruct.h"
#include "im/session/SearchHandler.h"

namespace quillo {

class Search : public gloox::IqHandler {
public:
    // The query element of a search request or reply.
    class Query : public gloox::StanzaExtension {
    public:
        // A search request for these values: no form, every field bit set.
        explicit Query(const SearchFieldStruct& values);
        // Parses a "query" element; null gives an empty query with no bits.
        explicit Query(const gloox::Tag* tag = nullptr);
        ~Query() override;
        Query(const Query&) = delete;
        Query& operator=(const Query&) = delete;

        const gloox::DataForm* form() const { return m_form.get(); }
        const std::string& instructions() const { return m_instructions; }
        int fields() const { return m_fields; }
        const SearchFieldStruct& values() const { return m_values; }
        const SearchResultList& result() const { return m_srl; }

        const std::string& filterString() const override;
        gloox::StanzaExtension* newInstance(const gloox::Tag* tag) const override { return new Query(tag); }
        gloox::Tag* tag() const override;
        gloox::StanzaExtension* clone() const override;

    private:
        std::unique_ptr<gloox::DataForm> m_form;
        int m_fields = 0;
        SearchFieldStruct m_values;
        std::string m_instructions;
        SearchResultList m_srl;  // owned
    };

    explicit Search(gloox::ClientBase* parent);
    ~Search() override;
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // Both do nothing without a client, with an invalid directory or without a handler.
    void fetchSearchFields(const gloox::JID& directory, SearchHandler* sh);
    void search(const gloox::JID& directory, const SearchFieldStruct& values, SearchHandler* sh);

    bool handleIq(const gloox::IQ&) override { return false; }
    void handleIqID(const gloox::IQ& iq, int context) override;

    // Requests still waiting for a reply (for tests and diagnostics).
    std::size_t pending() const { return m_track.size(); }

private:
    enum IdType { FetchSearchFields, DoSearch };

    void send(const gloox::JID& directory, gloox::IQ::IqType type, Query* query, IdType context,
              SearchHandler* sh);

    std::map<std::string, SearchHandler*> m_track;
    gloox::ClientBase* m_parent;
};

}  // namespace quillo
