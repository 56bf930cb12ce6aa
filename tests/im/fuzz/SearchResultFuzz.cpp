// Any directory answer must parse into records (or nothing), never crash. As in the program, the
// stream meter sees the bytes first and the parser only what it admits.
#include <gloox/parser.h>
#include <gloox/taghandler.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "im/session/Search.h"
#include "im/session/XmppStreamMeter.h"

namespace {
class Reader : public gloox::TagHandler {
public:
    void handleTag(gloox::Tag* tag) override {
        const quillo::Search::Query query(tag);
        std::unique_ptr<gloox::Tag> back(query.tag());
        std::unique_ptr<gloox::StanzaExtension> copy(query.clone());
        for (const quillo::SearchFieldStruct* item : query.result()) {
            std::unique_ptr<gloox::Tag> written(item->tag());
        }
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader reader;
    gloox::Parser parser(&reader, true);
    std::string xml(reinterpret_cast<const char*>(data), size);
    XmppStreamMeter meter;
    if (meter.Feed(xml)) {
        parser.feed(xml);
    }
    return 0;
}
