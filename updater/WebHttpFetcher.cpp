// Release downloads through Utility::HTTP, read in pieces of 128 KiB.
#include "updater/WebHttpFetcher.h"

#include "web/HTTP.h"
#include "web/Url.h"

#include <vector>

namespace updater {
namespace {

// ReadChunk is asked for at most this many bytes (128 KiB) at a time, so each call to the sink's
// Write receives one piece of at most this size.
constexpr std::size_t kPieceBytes = 0x20000;

// Turns an HTTP.h error number into a FetchResult. Cancellation and a refused https-to-http
// redirect each get their own kind, and every other number counts as a transport failure.
// bodyStarted tells the caller whether the sink had already received bytes. The text joins
// HttpErrorText with the number in parentheses.
FetchResult FromError(int error, bool bodyStarted) {
    FetchResult result;
    switch (error) {
        case Utility::ERROR_INTERNET_OPERATION_CANCELLED:
            result.kind = FetchResult::Kind::cancelled;
            break;
        case Utility::ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR:
            result.kind = FetchResult::Kind::refused;  // asking again would meet the same redirect
            break;
        default:
            result.kind = FetchResult::Kind::transport;
    }
    result.bodyStarted = bodyStarted;
    result.error = Utility::HttpErrorText(error) + " (" + std::to_string(error) + ")";
    return result;
}

}  // namespace

FetchResult WebHttpFetcher::Fetch(const std::string& url, FetchSink& sink, const std::atomic<bool>& cancel) {
    Utility::HTTP http(Utility::Url::FromUtf8(url), Utility::HTTP::e_get);
    http.SetAbortFlag(&cancel);
    // The returned length is not used. The call only runs the exchange up to the final answer's
    // headers, so the status read below belongs to the answer after any redirects.
    http.SendAndGetContentLength();
    if (http.LastError() != Utility::HTTP_OK) {
        return FromError(http.LastError(), false);
    }
    FetchResult result;
    result.status = http.StatusCode();
    if (result.status < 200 || result.status > 299) {
        // An error page is no release file: none of it reaches the sink.
        result.kind = FetchResult::Kind::httpStatus;
        result.error = "HTTP status " + std::to_string(result.status);
        return result;
    }
    std::vector<char> buffer(kPieceBytes);
    for (;;) {
        std::size_t size = buffer.size();
        if (int error = http.ReadChunk(size, buffer.data()); error != Utility::HTTP_OK) {
            // A failure in the middle of the body keeps the status that was already read and
            // records whether any piece had reached the sink.
            FetchResult failed = FromError(error, result.bodyStarted);
            failed.status = result.status;
            return failed;
        }
        // A size of 0 together with HTTP_OK means the exchange ended and every body byte has been
        // handed out.
        if (size == 0) {
            break;
        }
        result.bodyStarted = true;
        if (!sink.Write(buffer.data(), size)) {
            result.kind = FetchResult::Kind::aborted;
            result.error = "transfer stopped by receiver";
            return result;
        }
    }
    // A cancel that arrives after the last piece still reports the fetch as cancelled, even though
    // the whole body reached the sink.
    result.kind = cancel.load() ? FetchResult::Kind::cancelled : FetchResult::Kind::ok;
    return result;
}

}  // namespace updater
