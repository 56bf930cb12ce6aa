// The seam between the updater and HTTP: one GET whose body is handed to a sink as it arrives.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace updater {

class FetchSink {
public:
    virtual ~FetchSink() = default;
    // Takes the next piece of the body; false stops the transfer (FetchResult::Kind::aborted).
    virtual bool Write(const char* data, std::size_t size) = 0;
};

struct FetchResult {
    enum class Kind {
        ok,          // a 2xx reply whose body went to the sink whole
        httpStatus,  // the server answered with a status outside 2xx
        transport,   // no reply, or the connection broke off
        refused,     // sent to where we never go (a redirect from https to plain http)
        aborted,     // the sink refused more data
        cancelled,   // the cancel flag was raised
    };
    Kind kind = Kind::transport;
    long status = 0;
    bool bodyStarted = false;  // some body bytes reached the sink
    std::string error;
};

class Fetcher {
public:
    virtual ~Fetcher() = default;
    // GET `url`. Only http and https are followed, redirects included. `cancel` is polled.
    virtual FetchResult Fetch(const std::string& url, FetchSink& sink, const std::atomic<bool>& cancel) = 0;
};

}  // namespace updater
