// libcurl behind the updater's fetch seam.
#include "updater/CurlFetcher.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace updater {
namespace {

// State shared by the two callbacks through WRITEDATA and XFERINFODATA. The flags they set tell
// Fetch, after the transfer, why curl stopped.
struct Transfer {
    CURL* curl = nullptr;
    FetchSink* sink = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    long refusedStatus = 0;
    bool sinkRefused = false;
    bool bodyStarted = false;
};

bool IsSuccess(long status) {
    return status >= 200 && status <= 299;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    // Returning a count other than total makes curl end the transfer with a write error, which
    // Fetch then reports as httpStatus rather than transport.
    if (!IsSuccess(status)) {
        // An error page is no release file: stop before a byte of it is stored.
        transfer->refusedStatus = status;
        return 0;
    }
    const size_t total = size * count;
    transfer->bodyStarted = true;
    if (!transfer->sink->Write(data, total)) {
        transfer->sinkRefused = true;
        return 0;
    }
    return total;
}

// Called repeatedly while the transfer runs. A nonzero return aborts it with
// CURLE_ABORTED_BY_CALLBACK, so the cancel flag is seen even while no data arrives.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    return transfer->cancel->load() ? 1 : 0;
}

struct CurlFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

}  // namespace

// curl_global_init must run before any handle is made and is not thread-safe, so call_once runs it
// once for every CurlFetcher in the process.
CurlFetcher::CurlFetcher() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

FetchResult CurlFetcher::Fetch(const std::string& url, FetchSink& sink, const std::atomic<bool>& cancel) {
    FetchResult result;
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        result.error = "curl_easy_init failed";
        return result;
    }
    // Only the first three fields are given; the flags start false and refusedStatus starts at
    // zero.
    Transfer transfer{curl.get(), &sink, &cancel};
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Restricts both the first request and every redirect to http and https. A sixth redirect
    // fails the transfer, which is reported as transport.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Microsoft Internet Explorer");
    // Loopback addresses never go through a proxy.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.0/8,localhost");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
    // A transfer that stalls below 1 byte/s for 30 s is broken; large files may take long otherwise.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
    // Keeps curl from using signals for its time-outs, which is needed when it runs outside the
    // main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    // A nonempty QUILLO_TRUST_CA names a CA bundle file that replaces curl's default for checking
    // the server.
    if (const char* ca = std::getenv("QUILLO_TRUST_CA"); ca != nullptr && *ca != '\0') {
        curl_easy_setopt(c, CURLOPT_CAINFO, ca);
    }

    CURLcode code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    result.bodyStarted = transfer.bodyStarted;
    // Checked first because a refused error page also ends perform with a write error. The order
    // of these checks decides which cause is reported.
    if (transfer.refusedStatus != 0) {
        result.kind = FetchResult::Kind::httpStatus;
        result.status = transfer.refusedStatus;
        result.error = "HTTP status " + std::to_string(transfer.refusedStatus);
    } else if (transfer.sinkRefused) {
        result.kind = FetchResult::Kind::aborted;
        result.error = "transfer stopped by receiver";
    } else if (code == CURLE_ABORTED_BY_CALLBACK || cancel.load()) {
        result.kind = FetchResult::Kind::cancelled;
        result.error = "cancelled";
    } else if (code != CURLE_OK) {
        result.kind = FetchResult::Kind::transport;
        result.error = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    } else if (!IsSuccess(result.status)) {
        result.kind = FetchResult::Kind::httpStatus;
        result.error = "HTTP status " + std::to_string(result.status);
    } else {
        result.kind = FetchResult::Kind::ok;
    }
    return result;
}

}  // namespace updater
