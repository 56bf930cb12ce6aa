// Fuzz target: every reader of JSON-protocol replies on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "web/JsonResponses.h"

// All readers parse the same input, so one fuzz input exercises every one of them. Parse results
// are not checked; a run fails only through a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace WEB_INTERFACE;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The base IJsonResponse is given a request kind as well as the text; each subclass takes only
    // the text.
    std::unique_ptr<IJsonResponse> replies[] = {
        std::make_unique<IJsonResponse>(text, HTTP_REQ_JSON_CONTACTS),
        std::make_unique<IJsonDownloadContactsResponse>(text),
        std::make_unique<IJsonAddContactResponse>(text),
        std::make_unique<IJsonQueryProvinceResponse>(text),
        std::make_unique<IJsonQueryCitiesResponse>(text),
        std::make_unique<IJsonWeatherBriefingResponse>(text),
        std::make_unique<IJsonLoginResponse>(text),
        std::make_unique<IJsonChannelInfoResponse>(text),
        std::make_unique<IJsonAdverDetailResponse>(text),
        std::make_unique<IJsonGetFriendResponse>(text),
    };
    for (auto& reply : replies) {
        reply->Parse();
    }
    return 0;
}
