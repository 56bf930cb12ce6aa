// One HTTP exchange over libcurl, driven through a multi handle so that the caller can read the
// body in pieces and the exchange can be abandoned at any moment.
#include "web/HTTP.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <mutex>

#include "Common/TextConversion.h"

namespace Utility {

namespace {

constexpr const char* kAgent = "Microsoft Internet Explorer";
// While streaming, OnBody pauses the transfer once this many bytes (512 KiB) are waiting unread,
// which keeps the buffer from growing without end.
constexpr std::size_t kPendingLimit = 512u << 10;
// Each Drive round waits at most this long, which bounds how late an abort flag or a timeout is
// noticed.
constexpr int kPollMs = 50;

// Process-wide abort flag, set by AbortAll. Every exchange checks it in Aborted, together with its
// own flag.
std::atomic<bool> g_abortAll{false};

// curl_global_init runs once per process, on whichever thread opens the first exchange.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Each byte goes through unsigned char before std::tolower, since a negative char value is
// undefined for tolower.
std::string LowerAscii(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    return text.size() >= n && LowerAscii(text.substr(0, n)) == prefix;
}

// Codes that are not listed map to ERROR_INTERNET_INTERNAL_ERROR.
int MapCurlError(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return HTTP_OK;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        case CURLE_URL_MALFORMAT:
            return ERROR_INTERNET_INVALID_URL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_OPERATION_TIMEDOUT:
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_ABORTED_BY_CALLBACK:
            return ERROR_INTERNET_OPERATION_CANCELLED;
        case CURLE_TOO_MANY_REDIRECTS:
            return ERROR_HTTP_REDIRECT_FAILED;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return ERROR_INTERNET_CONNECTION_ABORTED;
        case CURLE_SEND_ERROR:
            return ERROR_INTERNET_CONNECTION_RESET;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            return ERROR_INTERNET_INVALID_CA;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_USE_SSL_FAILED:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        default:
            return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

// The parts of an http(s) URL; ok false for anything else.
struct UrlParts {
    bool ok = false;
    std::string host;
    int port = 0;
    std::string path;
};

UrlParts CrackUrl(const std::string& url) {
    UrlParts parts;
    CURLU* handle = curl_url();
    if (handle == nullptr) {
        return parts;
    }
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        char* path = nullptr;
        char* query = nullptr;
        if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
            // ok is set only when scheme, host, port and path all exist and the scheme is http or
            // https in any letter case.
            const std::string s = LowerAscii(scheme);
            if (s == "http" || s == "https") {
                parts.ok = true;
                parts.host = host;
                parts.port = std::atoi(port);
                parts.path = path;
                if (curl_url_get(handle, CURLUPART_QUERY, &query, 0) == CURLUE_OK && query) {
                    parts.path += "?";
                    parts.path += query;
                }
            }
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
        curl_free(path);
        curl_free(query);
    }
    curl_url_cleanup(handle);
    return parts;
}

// The statuses after which libcurl, with FOLLOWLOCATION set, moves on to the Location.
bool IsRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// Readable text for HTTP.h error numbers. Any number not listed reads "internal error".
std::string HttpErrorText(int error) {
    switch (error) {
        case HTTP_OK:
            return "ok";
        case ERROR_INTERNET_TIMEOUT:
            return "timed out";
        case ERROR_INTERNET_INVALID_URL:
            return "invalid URL";
        case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
            return "scheme other than http or https";
        case ERROR_INTERNET_NAME_NOT_RESOLVED:
            return "host name not resolved";
        case ERROR_INTERNET_OPERATION_CANCELLED:
            return "cancelled";
        case ERROR_INTERNET_INCORRECT_HANDLE_STATE:
            return "exchange used in the wrong state";
        case ERROR_INTERNET_CANNOT_CONNECT:
            return "cannot connect";
        case ERROR_INTERNET_CONNECTION_ABORTED:
            return "connection closed before the answer was complete";
        case ERROR_INTERNET_CONNECTION_RESET:
            return "connection reset";
        case ERROR_INTERNET_INVALID_CA:
            return "server certificate not trusted";
        case ERROR_HTTP_INVALID_SERVER_RESPONSE:
            return "invalid answer";
        case ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR:
            return "redirect from https to plain http refused";
        case ERROR_HTTP_REDIRECT_FAILED:
            return "redirect refused or too many redirects";
        case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
            return "TLS failure";
        case ERROR_HTTP_ANSWER_TOO_LARGE:
            return "answer too large";
        case ERROR_HTTP_STATUS_NOT_OK:
            return "status other than 2xx";
        case ERROR_FILE_WRITE:
            return "file could not be written";
        default:
            return "internal error";
    }
}

// State of one exchange. It is owned through transfer_, replaced by each Start, filled by the two
// libcurl callbacks, and read by Drive and the accessors.
struct HTTP::Transfer {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool collectAll = false;  // SendRequest: keep the whole answer
    std::size_t maxAnswer = kMaxAnswerBytes;
    // Set by OnBody when a collected answer would pass maxAnswer. Drive reports it instead of the
    // write error libcurl then returns.
    bool tooLarge = false;
    // Set when OnBody asked libcurl to pause. Drive resumes the transfer before its next perform.
    bool paused = false;
    bool headersDone = false;  // the final answer's headers have arrived
    bool done = false;
    CURLcode result = CURLE_OK;
    std::string pending;  // body bytes not yet handed out
    // Bytes before pendingPos have already been handed out. They stay in `pending` until all of it
    // has been read.
    std::size_t pendingPos = 0;
    std::string contentLength;
    std::string location;
    long headerStatus = 0;
    std::chrono::steady_clock::time_point lastActivity;
    std::chrono::steady_clock::time_point started;

    // The easy handle must leave the multi handle before either one is cleaned up. Null handles
    // from a failed Start are skipped.
    ~Transfer() {
        if (multi && easy) {
            curl_multi_remove_handle(multi, easy);
        }
        if (easy) {
            curl_easy_cleanup(easy);
        }
        if (multi) {
            curl_multi_cleanup(multi);
        }
        curl_slist_free_all(headers);
    }

    std::size_t Available() const { return pending.size() - pendingPos; }

    // Returning 0 makes libcurl end the transfer with a write error. Returning
    // CURL_WRITEFUNC_PAUSE keeps this piece for a later call after the resume. Body bytes also
    // mark headersDone, because they follow the final headers. Example: with maxAnswer 1000, 900
    // collected and a 200-byte piece, tooLarge is set.
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        t->lastActivity = std::chrono::steady_clock::now();
        t->headersDone = true;
        if (t->collectAll) {
            if (t->pending.size() + n > t->maxAnswer) {
                t->tooLarge = true;
                return 0;
            }
        } else if (t->Available() >= kPendingLimit) {
            t->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // Once the reader has taken everything, the buffer is reset so that it does not grow
        // across the whole body.
        if (t->pendingPos > 0 && t->pendingPos == t->pending.size()) {
            t->pending.clear();
            t->pendingPos = 0;
        }
        t->pending.append(data, n);
        return n;
    }

    // Called for every header line of every answer in a redirect chain, including status lines and
    // the blank line that ends each block.
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        t->lastActivity = std::chrono::steady_clock::now();
        std::string line(data, n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        // A status line starts a new answer, so the content length and location of the previous
        // answer are dropped. The status is the number after the first space, e.g. 302 for
        // "HTTP/1.1 302 Found".
        if (StartsWithNoCase(line, "http/")) {
            t->contentLength.clear();
            t->location.clear();
            const std::size_t sp = line.find(' ');
            t->headerStatus = sp == std::string::npos ? 0 : std::atol(line.c_str() + sp + 1);
        } else if (line.empty()) {
            // End of one answer's headers: interim and followed redirects are not the final one.
            const bool interim = t->headerStatus >= 100 && t->headerStatus < 200;
            // A redirect without a Location is not followed, so its headers count as final.
            const bool followed = IsRedirectStatus(t->headerStatus) && !t->location.empty();
            if (!interim && !followed) {
                t->headersDone = true;
            }
        } else {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                const std::string name = LowerAscii(line.substr(0, colon));
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(" \t"));
                if (name == "content-length") {
                    t->contentLength = value;
                } else if (name == "location") {
                    t->location = value;
                }
            }
        }
        return n;
    }
};

// e_post selects POST, and every other verb selects GET. isHttps compares the first five
// characters of the wide URL, upper-cased.
HTTP::HTTP(const Url& url, int verb)
    : keepCacheDefaults(false),
      directAccess(false),
      isHttps(ToUpper(url.GetUrl().substr(0, 5)) == L"HTTPS"),
      url_(url.GetUtf8()),
      verb_(verb == e_post ? "POST" : "GET") {
    Open();
}

// Always GET. `direct` decides in Start whether proxies are bypassed.
HTTP::HTTP(const Url& url, bool direct)
    : keepCacheDefaults(true),
      directAccess(direct),
      isHttps(ToUpper(url.GetUrl().substr(0, 5)) == L"HTTPS"),
      url_(url.GetUtf8()),
      verb_("GET") {
    Open();
}

HTTP::~HTTP() = default;

void HTTP::Open() {
    GlobalInit();
}

// Affects every HTTP object until ResetAbortAll: running exchanges stop at their next Drive round,
// and any Start made meanwhile returns cancelled.
void HTTP::AbortAll() {
    g_abortAll.store(true);
}
void HTTP::ResetAbortAll() {
    g_abortAll.store(false);
}

bool HTTP::Aborted() const {
    return g_abortAll.load() || (abortFlag_ != nullptr && abortFlag_->load());
}

// The new Transfer stays in a local until every step has succeeded, so a failed Start leaves
// transfer_ empty and the partial handles are freed by ~Transfer.
int HTTP::Start(const std::string* body) {
    transfer_.reset();
    if (!StartsWithNoCase(url_, "http://") && !StartsWithNoCase(url_, "https://")) {
        return lastError_ = ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    }
    if (!CrackUrl(url_).ok) {
        return lastError_ = ERROR_INTERNET_INVALID_URL;
    }
    if (Aborted()) {
        return lastError_ = ERROR_INTERNET_OPERATION_CANCELLED;
    }
    auto t = std::make_unique<Transfer>();
    t->multi = curl_multi_init();
    t->easy = curl_easy_init();
    if (t->multi == nullptr || t->easy == nullptr) {
        return lastError_ = ERROR_INTERNET_INTERNAL_ERROR;
    }
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
    // Only http and https are allowed, for the request itself and for any redirect.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // An https exchange stays https through every redirect.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, isHttps ? "https" : "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    curl_easy_setopt(e, CURLOPT_USERAGENT, kAgent);
    // Tells libcurl to use no signals, which it requires when it runs in a multithreaded program.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeout.count()));
    // An empty proxy string turns proxies off. Otherwise a configured proxy is used for everything
    // except loopback addresses.
    if (directAccess) {
        curl_easy_setopt(e, CURLOPT_PROXY, "");
    } else {
        curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.0/8,::1");
    }
    if (const char* ca = std::getenv("QUILLO_TRUST_CA"); ca != nullptr && *ca != '\0') {
        // An extra authority beside the system's ones, not instead of them.
        curl_easy_setopt(e, CURLOPT_CAINFO, ca);
        curl_easy_setopt(e, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    // The body goes without a content type, and large bodies without a 100-continue round.
    t->headers = curl_slist_append(t->headers, "Content-Type:");
    t->headers = curl_slist_append(t->headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    // The size is set before COPYPOSTFIELDS, so libcurl copies that many bytes instead of stopping
    // at the first zero byte. The copy means the body need not outlive this call.
    if (verb_ == "POST") {
        const std::string empty;
        const std::string& data = body ? *body : empty;
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, data.c_str());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    if (curl_multi_add_handle(t->multi, e) != CURLM_OK) {
        return lastError_ = ERROR_INTERNET_INTERNAL_ERROR;
    }
    // The idle clock and the deadline clock both start when the handle is added.
    t->lastActivity = std::chrono::steady_clock::now();
    t->started = t->lastActivity;
    transfer_ = std::move(t);
    return lastError_ = HTTP_OK;
}

// Runs libcurl until the exchange ends or `done` holds. Each round checks the abort flags, resumes
// a paused transfer, performs, collects the completion message, checks the idle and overall
// timeouts, then waits up to kPollMs. The result is also stored in lastError_.
int HTTP::Drive(bool (*done)(const Transfer&)) {
    Transfer& t = *transfer_;
    while (!t.done && !done(t)) {
        if (Aborted()) {
            t.done = true;
            t.result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (t.paused) {
            t.paused = false;
            curl_easy_pause(t.easy, CURLPAUSE_CONT);
        }
        int running = 0;
        curl_multi_perform(t.multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(t.multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                t.done = true;
                t.result = msg->data.result;
            }
        }
        // Checked again right after perform, so a predicate that is already met does not wait out
        // a poll.
        if (t.done || done(t)) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        // readTimeout_ counts from the last callback and deadline_ from the start. A deadline of 0
        // means none. Example: with a 30 s read timeout, 31 s without a byte gives
        // ERROR_INTERNET_TIMEOUT.
        if (now - t.lastActivity > readTimeout_ || (deadline_.count() > 0 && now - t.started > deadline_)) {
            t.done = true;
            t.result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        curl_multi_poll(t.multi, nullptr, 0, kPollMs, nullptr);
    }
    // tooLarge is checked first, because after OnBody returns 0 libcurl reports only a generic
    // write error.
    if (t.done && t.result != CURLE_OK) {
        if (t.tooLarge) {
            return lastError_ = ERROR_HTTP_ANSWER_TOO_LARGE;
        }
        // The scheme of the request was checked before it was sent: a scheme refused now is the
        // one of a redirect. Say which, so that nobody retries a redirect that will never be taken.
        if (t.result == CURLE_UNSUPPORTED_PROTOCOL) {
            return lastError_ = isHttps && StartsWithNoCase(t.location, "http://")
                                    ? ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR
                                    : ERROR_HTTP_REDIRECT_FAILED;
        }
        return lastError_ = MapCurlError(t.result);
    }
    return lastError_ = HTTP_OK;
}

// Collects the whole answer up to maxAnswerBytes_. `answer` is filled only on success, and the
// buffer is cleared either way.
int HTTP::SendRequest(const std::string& body, std::string& answer) {
    answer.clear();
    if (int error = Start(&body); error != HTTP_OK) {
        return error;
    }
    transfer_->collectAll = true;
    transfer_->maxAnswer = maxAnswerBytes_;
    const int error = Drive([](const Transfer&) { return false; });
    if (error == HTTP_OK) {
        answer.swap(transfer_->pending);
    }
    transfer_->pending.clear();
    return error;
}

int HTTP::Get(std::string& answer) {
    return SendRequest(std::string(), answer);
}

// Runs the exchange until the final headers have arrived. It returns 0 on failure and also when
// the length is unknown, so callers check LastError and GetContentLength to tell these apart.
long long HTTP::SendAndGetContentLength() {
    if (Start(nullptr) != HTTP_OK) {
        return 0;
    }
    if (Drive([](const Transfer& t) { return t.headersDone; }) != HTTP_OK) {
        return 0;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(transfer_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length < 0 ? 0 : static_cast<long long>(length);
}

// Starts a GET when no exchange is running yet. Bytes already buffered are returned with HTTP_OK
// even when the exchange has failed since; the error comes on a later call, once nothing is left.
// Example: 128 KiB asked with 40 KiB pending gives size 40 KiB.
int HTTP::ReadChunk(std::size_t& size, char* buffer) {
    const std::size_t wanted = size;
    size = 0;
    if (!transfer_) {
        if (int error = Start(nullptr); error != HTTP_OK) {
            return error;
        }
    }
    Transfer& t = *transfer_;
    const int error = Drive([](const Transfer& x) { return x.Available() > 0; });
    const std::size_t n = std::min(wanted, t.Available());
    if (n > 0) {
        std::memcpy(buffer, t.pending.data() + t.pendingPos, n);
        t.pendingPos += n;
        size = n;
        return HTTP_OK;
    }
    return error;
}

// The status of the last answer libcurl received, i.e. the final one after redirects. It is 0
// before any Start.
int HTTP::StatusCode() const {
    if (!transfer_) {
        return 0;
    }
    long status = 0;
    curl_easy_getinfo(transfer_->easy, CURLINFO_RESPONSE_CODE, &status);
    return static_cast<int>(status);
}

// True once a connection was made, request bytes were sent, or any status line came back, i.e.
// whenever the server may have received the request.
bool HTTP::MayHaveArrived() const {
    if (!transfer_) {
        return false;
    }
    curl_off_t connectMicroseconds = 0;
    curl_easy_getinfo(transfer_->easy, CURLINFO_CONNECT_TIME_T, &connectMicroseconds);
    long requestBytes = 0;
    curl_easy_getinfo(transfer_->easy, CURLINFO_REQUEST_SIZE, &requestBytes);
    return connectMicroseconds > 0 || requestBytes > 0 || transfer_->headerStatus != 0;
}

// The raw header text of the latest answer. It is empty both when there is no exchange and when
// the header was absent.
std::string HTTP::GetContentLength() const {
    return transfer_ ? transfer_->contentLength : std::string();
}

std::string HTTP::GetLocation() const {
    return transfer_ ? transfer_->location : std::string();
}

// These three helpers go through WideToAnsi and CrackUrl, so for anything other than an http(s)
// URL they give an empty text or 0.
std::wstring HTTP::GetHostName(const std::wstring& url) {
    const UrlParts parts = CrackUrl(WideToAnsi(url));
    return parts.ok ? AnsiToWide(parts.host) : std::wstring();
}

int HTTP::GetPort(const std::wstring& url) {
    const UrlParts parts = CrackUrl(WideToAnsi(url));
    return parts.ok ? parts.port : 0;
}

std::wstring HTTP::GetUrlPath(const std::wstring& url) {
    const UrlParts parts = CrackUrl(WideToAnsi(url));
    return parts.ok ? AnsiToWide(parts.path) : std::wstring();
}

// Each wide character is upper-cased on its own with std::towupper.
std::wstring HTTP::ToUpper(const std::wstring& text) {
    std::wstring upper = text;
    for (wchar_t& c : upper) {
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    }
    return upper;
}

}  // namespace Utility
