// The web operations whose result the caller needs at once: logins, the version query with the
// catalog download, recharges, downloads and the browser pages. They run on the caller's thread.
#include <exception>

#include "Common/TextConversion.h"
#include "Common/WebUpdate.h"
#include "app/Log.h"
#include "web/DownloadFile.h"
#include "web/HTTP.h"
#include "web/JsonRequests.h"
#include "web/JsonResponses.h"
#include "web/ReplyBounds.h"
#include "web/TextProtocol.h"
#include "web/WebServerInterface.h"

namespace {

constexpr const char* kNoAnswer = "服务器无响应。";
constexpr const char* kOperationFailed = "操作失败，服务器返回错误！";
constexpr const char* kVersionFailed = "获取新版本信息失败。";
// Also used when values are refused before anything is sent.
constexpr const char* kSendException = "There is an exception while send request!";
// Matched as a substring of a failed login's reply to classify it as rejected.
constexpr const char* kWrongCredentials = "账号或密码错误";
// Matched as a substring; when present, the login counts as refused even if the wrong-credentials
// text is there too.
constexpr const char* kUnknownError = "未知错误";

// Values typed into the recharge dialog: never able to add keys or shift the fields of "z".
std::string CardValue(const std::string& text) {
    // Leaves only letters, digits and "-._~" unescaped, so a typed ",", "*" or "&" cannot add keys
    // or shift the fields of "z".
    return textproto::EscapeValue(text, "-._~");
}

}  // namespace

// Returns the HTTP error code. `answer` is filled only when the status shows a real answer, so an
// empty `answer` marks every failure.
int WebServerInterface::TextExchange(const std::string& url, std::string& answer,
                                     std::chrono::milliseconds deadline, WebAnswer* how) {
    answer.clear();
    if (how) {
        *how = WebAnswer::kNotDelivered;
    }
    // There is no try block here: exceptions reach the caller. `QueryNewVersion` and `Recharge`
    // catch them.
    Utility::HTTP http(Utility::Url::FromUtf8(url), Utility::HTTP::e_post);
    http.SetReadTimeout(readTimeout_);
    http.SetDeadline(deadline);
    http.SetAbortFlag(&abort_);
    http.SetMaxAnswerBytes(WEB_INTERFACE::kMaxTextReplyBytes);
    std::string raw;
    // The URL text itself is posted as the body.
    const int error = http.SendRequest(url, raw);
    if (how) {
        *how = AnswerFor(error, http.MayHaveArrived());
    }
    if (error != Utility::HTTP_OK) {
        LogError("WebServerInterface::TextExchange()", Utility::HttpErrorText(error));
        return error;
    }
    // Non-UTF-8 replies are read as GBK, as in `Send`.
    std::string text = IsValidUtf8(raw) ? std::move(raw) : GbkToUtf8Lenient(raw);
    const WebAnswer status = AnswerForStatus(http.StatusCode(), text, false);
    if (how) {
        *how = status;
    }
    if (status != WebAnswer::kAnswered) {
        // A gateway's error page is no answer: read as one, a login would take it for a refusal.
        LogError("WebServerInterface::TextExchange()",
                 "status " + std::to_string(http.StatusCode()) + " without the back end's answer");
        // Not `HTTP_OK` although the transport succeeded; `answer` stays empty.
        return Utility::ERROR_HTTP_STATUS_NOT_OK;
    }
    answer = std::move(text);
    return error;
}

bool WebServerInterface::TextLogin(const std::string& url, bool byPhone, std::string& accountName,
                                   std::string& primaryServer, std::string& alternateServer) {
    // Reset first, so any failure left unclassified below reads as no answer, which tells the
    // caller to try the other server.
    SetLoginResult(e_login_none);
    std::string answer;
    // The return code is ignored: an empty `answer` already stands for every failure.
    TextExchange(url, answer, deadlines_.login);
    if (answer.empty()) {
        SetLastError(kNoAnswer);
        return false;
    }
    if (!textproto::IsSuccessReply(answer)) {
        // The unknown-error text is checked first, so a reply holding both texts counts as
        // refused. A reply holding neither leaves the result at none.
        if (answer.find(kUnknownError) != std::string::npos) {
            SetLoginResult(e_login_refused);
        } else if (answer.find(kWrongCredentials) != std::string::npos) {
            SetLoginResult(e_login_rejected);
        }
        return false;
    }
    const std::optional<textproto::LoginReply> reply = textproto::ParseLoginReply(answer, byPhone);
    if (!reply) {
        // Here the login result stays none.
        return false;  // field 9 missing or not a level
    }
    {
        // The login's results are stored together under one lock. `serviceUrl_` is replaced only
        // when the reply names a host; otherwise the earlier one stays.
        std::lock_guard<std::mutex> lock(stateLock_);
        loginResult_ = e_login_accepted;
        if (!reply->serviceHost.empty()) {
            serviceUrl_ = "http://" + reply->serviceHost + std::string(textproto::kPath);
        }
        userLevel_ = reply->level;
        currentOffer_ = reply->offer;
    }
    // The out parameters keep the caller's values when the reply leaves a server empty.
    if (!reply->primaryServer.empty()) {
        primaryServer = reply->primaryServer;
    }
    if (!reply->alternateServer.empty()) {
        alternateServer = reply->alternateServer;
    }
    if (byPhone) {
        accountName = reply->accountName;
    }
    return true;
}

bool WebServerInterface::Login(std::string& primaryServer, std::string& alternateServer) {
    std::string unused;
    // Logs in with the stored account and password, hex-encoded as "p".
    const std::string url = TextRequestUrl(GetTextUrl(), "&t=1&c=7&z=1&b=1&p=" + GetEncodedCredentials());
    return TextLogin(url, false, unused, primaryServer, alternateServer);
}

bool WebServerInterface::LoginByPhone(const std::string& phone, std::string& accountName,
                                      std::string& primaryServer, std::string& alternateServer) {
    const Credentials c = CredentialsCopy();
    // The given phone replaces the account, but the stored password is used.
    const std::string url =
        TextRequestUrl(GetTextUrl(), "&t=1&c=15&z=1&b=1&p=" + textproto::HexEncode(phone + "," + c.password));
    return TextLogin(url, true, accountName, primaryServer, alternateServer);
}

bool WebServerInterface::JsonLogin(int loginWay, std::string& body) {
    SetLoginResult(e_login_none);
    body.clear();
    const Credentials c = CredentialsCopy();
    // Built exactly as `EnqueueJson` would build it, but sent on the caller's thread with the
    // login deadline.
    WEB_INTERFACE::IJsonLogin request(versionCode_, loginWay, c.account, c.phone, c.password);
    request.url = GetJsonUrl();
    request.Build();
    request.CopyBodyToPostData();
    // `Send`'s result is not needed: for JSON it only says whether the body is non-empty, and
    // `body` is tested next.
    Send(request, body, deadlines_.login);
    if (body.empty()) {
        return false;
    }
    WEB_INTERFACE::IJsonLoginResponse response(body);
    response.Parse();
    if (response.ok) {
        SetLoginResult(e_login_accepted);
        return true;
    }
    // Only a reply with a non-zero return code is classified; without a code, the result stays
    // none. Both the message and the whole body are searched.
    if (response.hasReturnCode && response.returnCode != 0) {
        // The back end answered and said no: a refusal, not a lost connection.
        const bool unknown = response.message.find(kUnknownError) != std::string::npos ||
                             body.find(kUnknownError) != std::string::npos;
        const bool wrong = response.message.find(kWrongCredentials) != std::string::npos ||
                           body.find(kWrongCredentials) != std::string::npos;
        // Rejected only when the wrong-credentials text appears without the unknown-error text;
        // every other refusal is `e_login_refused`.
        SetLoginResult(!unknown && wrong ? e_login_rejected : e_login_refused);
        SetLastError(kOperationFailed);
    }
    return false;
}

bool WebServerInterface::QueryNewVersion(std::string& catalogUrl, std::string& downloadBase) {
    try {
        const std::string url =
            TextRequestUrl(GetTextUrl(), "&c=5&i=&t=88&a=Quillo&p=" + GetEncodedCredentials());
        std::string answer;
        // Uses the login deadline, since the login dialog waits on this query too.
        TextExchange(url, answer, deadlines_.login);
        if (answer.empty()) {
            SetLastError(kNoAnswer);
            return false;
        }
        if (!textproto::IsSuccessReply(answer)) {
            SetLastError(kVersionFailed);
            return false;
        }
        const std::optional<textproto::VersionReply> reply = textproto::ParseVersionReply(answer);
        if (!reply) {
            return false;
        }
        catalogUrl = reply->catalogUrl;
        downloadBase = reply->downloadBase;
        return true;
    } catch (const std::exception&) {
        SetLastError("decode return value failed!");
        return false;
    }
}

bool WebServerInterface::DownloadReleaseCatalog(const std::string& targetPath, std::string& downloadBase) {
    std::string catalogUrl;
    std::string base;
    if (!QueryNewVersion(catalogUrl, base)) {
        return false;
    }
    // Set once the version query succeeds, even if the download that follows fails.
    downloadBase = base;
    return DownloadToFile(catalogUrl, targetPath, WebUpdate::kCatalogLimits.maxBytes);
}

bool WebServerInterface::DownloadToFile(const std::string& url, const std::string& targetPath,
                                        std::size_t maxBytes) {
    // The URL has always had to fit 127 UTF-16 units; a longer one fails rather than being cut.
    if (url.empty() || Utf16Length(url) > 127) {
        LogError("WebServerInterface::DownloadToFile()", "URL longer than 127 characters");
        return false;
    }
    try {
        Utility::DownloadOptions options;
        options.readTimeout = readTimeout_;
        options.deadline = deadlines_.download;
        // Passing `abort_` lets `Shutdown` stop a long download on this thread.
        options.abortFlag = &abort_;
        options.maxBytes = maxBytes;
        const int error = Utility::DownloadFile(Utility::Url::FromUtf8(url), targetPath, options);
        if (error != Utility::HTTP_OK) {
            LogError("WebServerInterface::DownloadToFile()", url + ": " + Utility::HttpErrorText(error));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        LogError("WebServerInterface::DownloadToFile()", e.what());
        return false;
    }
}

bool WebServerInterface::Recharge(const std::string& url, WebAnswer* how) {
    WebAnswer unused = WebAnswer::kAnswered;
    WebAnswer& answered = how ? *how : unused;
    // Preset so that a throw before the exchange reports that nothing was delivered.
    answered = WebAnswer::kNotDelivered;
    try {
        std::string answer;
        TextExchange(url, answer, deadlines_.request, &answered);
        // Checked before the empty-answer test so the caller learns whether the request was
        // delivered, and whether its answer was lost (the card may have been charged).
        if (answered != WebAnswer::kAnswered) {
            SetLastError(kNoAnswer);
            return false;
        }
        if (answer.empty()) {
            SetLastError(kNoAnswer);
            return false;
        }
        if (!textproto::IsSuccessReply(answer)) {
            SetLastError(kOperationFailed);
            return false;
        }
        return true;
    } catch (const std::exception&) {
        SetLastError(kSendException);
        return false;
    }
}

bool WebServerInterface::RechargeWithCard(int cardKind, const std::string& cardNumber,
                                          const std::string& amount, const std::string& cardPassword,
                                          WebAnswer* answer) {
    if (answer) {
        *answer = WebAnswer::kAnswered;  // values refused here count as a refusal
    }
    // The back end splits "account,number*amount,password" at its first two commas and the
    // star: the number and the amount must not hold either.
    if (cardNumber.find_first_of(",*") != std::string::npos ||
        amount.find_first_of(",*") != std::string::npos) {
        SetLastError(kSendException);
        return false;
    }
    const Credentials c = CredentialsCopy();
    const std::string p =
        textproto::HexEncode(c.account + "," + cardNumber + "*" + amount + "," + cardPassword);
    // `cardKind` goes out as "z". The request goes to the service URL that the login named.
    return Recharge(TextRequestUrl(GetServiceUrl(), "&t=1&i=&c=4&z=" + std::to_string(cardKind) + "&p=" + p),
                    answer);
}

bool WebServerInterface::RechargeWithChannel(const RechargeChannelRecord& channel,
                                             const std::string& cardNumber, const std::string& cardPassword,
                                             const std::string& amount, WebAnswer* answer) {
    if (answer) {
        *answer = WebAnswer::kAnswered;
    }
    // Items 0 and 1 are both read below, so a channel with fewer is refused before sending.
    if (channel.items.size() < 2) {
        SetLastError(kSendException);
        return false;
    }
    const std::string item0 = std::to_string(channel.items[0].id);
    const std::string item1 = std::to_string(channel.items[1].id);
    // The channel id, then id*value pairs separated by commas, each value escaped by `CardValue`.
    const std::string z = std::to_string(channel.id) + "," + item0 + "*" + CardValue(cardNumber) + "," +
                          item1 + "*" + CardValue(cardPassword) + "," + item1 + "*" + CardValue(amount);
    return Recharge(TextRequestUrl(GetServiceUrl(), "&t=1&i=&p=" + GetEncodedCredentials() + "&c=5&z=" + z),
                    answer);
}

void WebServerInterface::OpenPage(const std::string& pathAndQuery) {
    PageOpener* opener = nullptr;
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        // The opener is picked under the lock but used outside it, so a slow browser launch does
        // not hold `stateLock_`.
        opener = pageOpener_ ? pageOpener_ : &defaultOpener_;
    }
    // `siteBase_` is always the primary host: `SwapServers` does not change it.
    const std::string url = siteBase_ + pathAndQuery;
    if (!IsOpenablePageUrl(url) || !opener->Open(url)) {
        // The query carries the credentials: only the page's path goes to the log.
        LogError("WebServerInterface::OpenPage()", "cannot open " + url.substr(0, url.find('?')));
    }
}

bool WebServerInterface::OpenCallDetailPage() {
    OpenPage("/interFace.do?operate=callDetailInterface&p=" + GetEncodedCredentials());
    // Returns true whether or not the page opened; a failure is only logged.
    return true;
}

void WebServerInterface::OpenZfbRechargePage(int amount) {
    OpenPage("/interFace.do?operate=rechargeInterface&type=zfb&p=" + GetEncodedCredentials() +
             "&fee=" + std::to_string(amount));
}

void WebServerInterface::OpenWebRechargePage(int amount) {
    OpenPage("/interFace.do?operate=rechargeInterface&type=web&p=" + GetEncodedCredentials() +
             "&fee=" + std::to_string(amount));
}

void WebServerInterface::OpenFindPasswordPage() {
    // The only page opened without the encoded credentials.
    OpenPage("/login.do?operate=toFindpsd");
}
