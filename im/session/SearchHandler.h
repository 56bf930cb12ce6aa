// Receives the answers of the extended directory search (the community's own records).
#pragma once

#include <gloox/dataform.h>
#include <gloox/error.h>
#include <gloox/jid.h>

#include <string>

#include "im/session/SearchFieldStruct.h"

namespace quillo {

class SearchHandler {
public:
    virtual ~SearchHandler() = default;
    virtual void handleSearchFields(const gloox::JID& directory, int fields,
                                    const std::string& instructions) = 0;
    virtual void handleSearchFields(const gloox::JID& directory, const gloox::DataForm* form) = 0;
    virtual void handleSearchResult(const gloox::JID& directory, const SearchResultList& resultList) = 0;
    virtual void handleSearchResult(const gloox::JID& directory, const gloox::DataForm* form) = 0;
    // `error` may be null when the reply carried no error element.
    virtual void handleSearchError(const gloox::JID& directory, const gloox::Error* error) = 0;
};

}  // namespace quillo
