// One HTTP exchange over libcurl: a request with an optional body, answered as text or read in
// pieces. Synchronous; the caller's thread blocks for the whole exchange.
//
// Only http and https are spoken. Redirects (at most kMaxRedirects) are followed: a Location that
// is a path keeps the scheme, host and port of the URL it came from, an absolute Location is
// followed as written, and an https exchange is never redirected to plain http. A POST answered
// with 301 or 302 is repeated as a GET without a body.
//
// A stalled server never blocks for long: every exchange ends with ERROR_INTERNET_TIMEOUT when no
// byte arrives for the read time-out, or when its deadline has passed since it was sent (a server
// that trickles a byte now and then keeps the read time-out from ever firing), and at once (within
// about 50 ms) with ERROR_INTERNET_OPERATION_CANCELLED when its abort flag or the process-wide
// abort switch is set.
//
// Error numbers keep the values the callers of this class have always tested (the WinINet ones).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "web/Url.h"

namespace Utility {

enum HttpError : int {
    HTTP_OK = 0,
    ERROR_INTERNET_TIMEOUT = 12002,
    ERROR_INTERNET_INTERNAL_ERROR = 12004,
    ERROR_INTERNET_INVALID_URL = 12005,
    ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006,
    ERROR_INTERNET_NAME_NOT_RESOLVED = 12007,
    ERROR_INTERNET_OPERATION_CANCELLED = 12017,
    ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR = 12040,
    ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019,
    ERROR_INTERNET_CANNOT_CONNECT = 12029,
    ERROR_INTERNET_CONNECTION_ABORTED = 12030,
    ERROR_INTERNET_CONNECTION_RESET = 12031,
    ERROR_INTERNET_INVALID_CA = 12045,
    ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152,
    ERROR_HTTP_REDIRECT_FAILED = 12156,
    ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157,
    ERROR_HTTP_ANSWER_TOO_LARGE = 12900,  // ours: an answer read as text beyond kMaxAnswerBytes
    ERROR_HTTP_STATUS_NOT_OK = 12901,     // ours: a status other than 2xx where one was needed
    ERROR_FILE_WRITE = 12902,             // ours: the downloaded file could not be stored
};

// A short English description of an error number, for logs.
std::string HttpErrorText(int error);

class HTTP {
public:
    enum Verb : int { e_get = 0, e_post = 1 };

    static constexpr int kMaxRedirects = 5;
    static constexpr std::size_t kMaxAnswerBytes = 16u << 20;
    static constexpr std::chrono::milliseconds kConnectTimeout{10000};
    static constexpr std::chrono::milliseconds kDefaultReadTimeout{30000};

    // The exchange of every caller: verb 0 GET, 1 POST.
    HTTP(const Url& url, int verb);
    // A GET opened with the given proxy choice (directAccess: no proxy at all).
    HTTP(const Url& url, bool directAccess);
    virtual ~HTTP();
    HTTP(const HTTP&) = delete;
    HTTP& operator=(const HTTP&) = delete;

    // Sends the request with the body (none for an empty body on a GET) and reads the whole
    // answer as text. 0 when the request was sent and answered completely, whatever the status;
    // otherwise an error number and an empty answer. May be called again for a fresh exchange.
    int SendRequest(const std::string& body, std::string& answer);
    // SendRequest without a body.
    int Get(std::string& answer);

    // Sends the request without a body and waits for the answer's headers. Returns the
    // Content-Length (0 when absent); StatusCode() and LastError() tell how it went.
    long long SendAndGetContentLength();
    // Reads up to `size` bytes of the answer body into `buffer`; `size` becomes the number read,
    // 0 when the body is complete. Sends the request first when that has not happened yet.
    // Returns 0, or the error that ended the body early (the body is then incomplete).
    int ReadChunk(std::size_t& size, char* buffer);

    // The status of the final answer (after redirects); 0 before one arrived.
    int StatusCode() const;
    int LastError() const { return lastError_; }
    // Whether the last exchange's request may have reached the server: a connection was made
    // (or an answer began). False when it failed before connecting (refused, no route, unknown
    // host): the server then surely did not act on it.
    bool MayHaveArrived() const;
    // The "Content-Length" and "Location" header texts of the final answer; empty when absent.
    std::string GetContentLength() const;
    std::string GetLocation() const;

    // Time without any byte from the server after which the exchange fails.
    void SetReadTimeout(std::chrono::milliseconds timeout) { readTimeout_ = timeout; }
    // Time from sending the request after which the exchange fails however busy it is (reading
    // a body in pieces included); zero, the default, sets none.
    void SetDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }
    // An extra abort flag watched during the exchange (owned by the caller, must outlive it).
    void SetAbortFlag(const std::atomic<bool>* flag) { abortFlag_ = flag; }
    // The most that SendRequest keeps (kMaxAnswerBytes unless set); a longer answer, also an
    // endless chunked one, fails with ERROR_HTTP_ANSWER_TOO_LARGE as soon as it passes it.
    void SetMaxAnswerBytes(std::size_t bytes) { maxAnswerBytes_ = bytes; }

    // The process-wide abort switch: every exchange under way or started later fails at once
    // until ResetAbortAll(). Set at exit so that no thread waits on a stalled server.
    static void AbortAll();
    static void ResetAbortAll();

    // Pieces of a URL (UTF-8 or wide); empty / 0 when the URL cannot be read.
    static std::wstring GetHostName(const std::wstring& url);
    static int GetPort(const std::wstring& url);
    // The path with the query.
    static std::wstring GetUrlPath(const std::wstring& url);
    static std::wstring ToUpper(const std::wstring& text);

    const bool keepCacheDefaults;
    const bool directAccess;
    const bool isHttps;

private:
    struct Transfer;
    void Open();
    int Start(const std::string* body);
    int Drive(bool (*done)(const Transfer&));
    bool Aborted() const;

    std::string url_;
    std::string verb_;
    std::chrono::milliseconds readTimeout_ = kDefaultReadTimeout;
    std::chrono::milliseconds deadline_{0};
    const std::atomic<bool>* abortFlag_ = nullptr;
    std::size_t maxAnswerBytes_ = kMaxAnswerBytes;
    int lastError_ = 0;
    std::unique_ptr<Transfer> transfer_;
};

}  // namespace Utility
