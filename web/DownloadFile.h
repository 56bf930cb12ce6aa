// Downloading a URL into a file: streamed in pieces, stored only when complete.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

#include "web/HTTP.h"

namespace Utility {

struct DownloadOptions {
    std::size_t chunkBytes = 128u << 10;
    std::chrono::milliseconds readTimeout = HTTP::kDefaultReadTimeout;
    std::chrono::milliseconds deadline{0};  // none
    const std::atomic<bool>* abortFlag = nullptr;
    // A body longer than this fails with ERROR_HTTP_ANSWER_TOO_LARGE, also an endless chunked one;
    // 0: no bound.
    std::size_t maxBytes = 0;
};

// GETs the URL and writes its body to a private temporary file beside `path` (the files fetched
// land in the user's data folder), renamed over `path` only
// after a 2xx answer whose body arrived whole (and matched its Content-Length). On any failure
// the previous file at `path` stays as it was and the temporary file is removed.
// Returns 0 or an error number of HTTP.h.
int DownloadFile(const Url& url, const std::string& path, const DownloadOptions& options = {});

}  // namespace Utility
