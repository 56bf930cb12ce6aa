// The updater's HTTP GET over the shared client Utility::HTTP (http and https only, redirects
// bounded and never from https to http, time-outs, and the cancel flag as its abort flag).
#pragma once

#include "updater/Fetcher.h"

namespace updater {

class WebHttpFetcher : public Fetcher {
public:
    FetchResult Fetch(const std::string& url, FetchSink& sink, const std::atomic<bool>& cancel) override;
};

}  // namespace updater
