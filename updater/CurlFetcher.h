// The updater's HTTP GET over libcurl: http and https only (redirects too), bounded redirects,
// connect and stall time-outs, and a cancel flag polled during the transfer.
#pragma once

#include "updater/Fetcher.h"

namespace updater {

class CurlFetcher : public Fetcher {
public:
    CurlFetcher();
    FetchResult Fetch(const std::string& url, FetchSink& sink, const std::atomic<bool>& cancel) override;
};

}  // namespace updater
