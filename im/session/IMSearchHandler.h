// Directory search answers: an item list becomes IMEV_SEARCH_RESULT, an error IMEV_SEARCH_ERROR.
#pragma once

#include "im/session/IMEventPoster.h"
#include "im/session/SearchHandler.h"

// Turns answers to a directory search into events for the poster, which is not owned here. For a
// result list, each item is copied into a new SearchFieldStruct owned by the event's results, so
// the event does not depend on the list after the callback. A search error posts only
// IMEV_SEARCH_ERROR, with no details. The search-field callbacks and the data-form result callback
// do nothing.
class IMSearchHandler : public quillo::SearchHandler {
public:
    explicit IMSearchHandler(IMEventPoster* poster) : poster_(poster) {}
    void handleSearchFields(const gloox::JID&, int, const std::string&) override {}
    void handleSearchFields(const gloox::JID&, const gloox::DataForm*) override {}
    void handleSearchResult(const gloox::JID&, const gloox::DataForm*) override {}
    void handleSearchResult(const gloox::JID& directory,
                            const quillo::SearchResultList& resultList) override {
        auto event = IMEventPoster::Make(IMEV_SEARCH_RESULT);
        for (const quillo::SearchFieldStruct* item : resultList) {
            event->results.push_back(std::make_unique<quillo::SearchFieldStruct>(*item));
        }
        poster_->Post(std::move(event));
    }
    void handleSearchError(const gloox::JID&, const gloox::Error*) override {
        poster_->Post(IMEventPoster::Make(IMEV_SEARCH_ERROR));
    }

private:
    IMEventPoster* poster_;
};
