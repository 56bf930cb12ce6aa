// The web back-end client: state, the request queue, its worker and the queued operations.
#include "web/WebServerInterface.h"
#include "web/ReplyBounds.h"

#include <algorithm>
#include <utility>

#include "Common/TextConversion.h"
#include "app/Log.h"
#include "web/HTTP.h"
#include "web/JsonRequests.h"
#include "web/JsonResponses.h"
#include "web/TextProtocol.h"
#include "web/TextReplies.h"

namespace {

// The failure text that `Send` stores when no exchange completed, or when the status showed that
// the back end did not answer.
constexpr const char* kNoAnswer = "服务器无响应。";
// The failure text stored when a text reply came but did not start with the success prefix.
constexpr const char* kServerError = "操作失败，服务器返回错误！";

std::string TextUrlFor(const std::string& host) {
    return "http://" + host + std::string(textproto::kPath);
}
// Every JSON request goes to this one fixed path on the host. `EnqueueJson` and `JsonLogin` read
// the current one from `jsonUrl_`.
std::string JsonUrlFor(const std::string& host) {
    return "http://" + host + "/portal/pc.do";
}

}  // namespace

// A function-local static, so it is built once, thread-safely, on the first call. The environment
// is read only then. Its destructor runs at exit and calls `Shutdown`.
WebServerInterface& WebServerInterface::GetInstance() {
    static WebServerInterface instance(WebConfig::FromEnvironment());
    return instance;
}

// Members are built in declaration order, and `serviceUrl_` comes after `textUrl_`, so copying
// `textUrl_` here is well defined. `serviceUrl_` stays the primary text URL until a login reply
// names a service host.
WebServerInterface::WebServerInterface(const WebConfig& config)
    : siteBase_("http://" + config.primary),
      readTimeout_(config.readTimeout),
      deadlines_(config.deadlines),
      textUrl_(TextUrlFor(config.primary)),
      textUrlBackup_(TextUrlFor(config.backup)),
      jsonUrl_(JsonUrlFor(config.primary)),
      jsonUrlBackup_(JsonUrlFor(config.backup)),
      serviceUrl_(textUrl_) {
    // The worker starts in the constructor body, after every member, `workerOwner_` included, has
    // been built.
    worker_ = std::thread([this] { WorkerThread(); });
}

WebServerInterface::~WebServerInterface() {
    Shutdown();
}

void WebServerInterface::Shutdown() {
    {
        // `stopFlag_` is set under `queueLock_` so that the worker's wait predicate cannot miss it
        // between its check and its sleep.
        std::lock_guard<std::mutex> lock(queueLock_);
        stopFlag_ = true;
    }
    // Every exchange, queued or synchronous, passes `abort_` to `SetAbortFlag`, so setting it
    // makes an exchange under way on any thread give up.
    abort_.store(true);
    queueWake_.notify_all();
    if (worker_.joinable()) {
        // A thread cannot join itself: `join` would throw `std::system_error`. So when a receiver
        // calls `Shutdown` on the worker, the thread is detached, and the loop returns at its next
        // `stopFlag_` check.
        if (worker_.get_id() == std::this_thread::get_id()) {
            worker_.detach();  // called from a receiver: the loop ends after this delivery
        } else {
            worker_.join();
        }
    }
    // Requests still queued are destroyed without a reply, and `Enqueue` now refuses new ones. A
    // second call finds the worker no longer joinable and the queue empty, so it does nothing
    // more.
    std::lock_guard<std::mutex> lock(queueLock_);
    requestQueue_.clear();
}

// ----- state -----

void WebServerInterface::SetCredentials(const std::string& account, const std::string& number,
                                        const std::string& password) {
    std::lock_guard<std::mutex> lock(stateLock_);
    // Empty arguments leave their fields as they are, so `SetCredentials("", "", pw)` changes only
    // the password. A number sets both phone and number.
    if (!number.empty()) {
        credentials_.phone = number;
        credentials_.number = number;
    }
    if (!account.empty()) {
        credentials_.account = account;
    }
    if (!password.empty()) {
        credentials_.password = password;
    }
}

// Changes only `number`, which goes out as "n" in text requests; `phone`, which the JSON login
// sends, is left alone.
void WebServerInterface::SetNumber(const std::string& number) {
    std::lock_guard<std::mutex> lock(stateLock_);
    credentials_.number = number;
}

std::string WebServerInterface::GetNumber() const {
    std::lock_guard<std::mutex> lock(stateLock_);
    return credentials_.number;
}

std::string WebServerInterface::GetAccount() const {
    std::lock_guard<std::mutex> lock(stateLock_);
    return credentials_.account;
}

// Copies all four fields under one lock, so a request built from several of them sees a consistent
// set even if another thread changes them meanwhile.
WebServerInterface::Credentials WebServerInterface::CredentialsCopy() const {
    std::lock_guard<std::mutex> lock(stateLock_);
    return credentials_;
}

std::string WebServerInterface::GetEncodedCredentials() const {
    const Credentials c = CredentialsCopy();
    return textproto::HexEncode(c.account + "," + c.password);
}

// Swaps only the current and backup pair of each protocol; `serviceUrl_` is untouched, so
// recharges keep going to the host the login named. A second call restores the original order.
void WebServerInterface::SwapServers() {
    std::lock_guard<std::mutex> lock(stateLock_);
    std::swap(textUrl_, textUrlBackup_);
    std::swap(jsonUrl_, jsonUrlBackup_);
}

// A linear search over every text handed out so far. Each new text is remembered, so a repeat
// returns false. Before any login sets an offer, the empty `currentOffer_` is handed out once like
// any other text.
bool WebServerInterface::TakeNewOffer(std::string& offer) {
    std::lock_guard<std::mutex> lock(stateLock_);
    if (std::find(announcedOffers_.begin(), announcedOffers_.end(), currentOffer_) !=
        announcedOffers_.end()) {
        return false;
    }
    offer = currentOffer_;
    announcedOffers_.push_back(currentOffer_);
    return true;
}

std::string WebServerInterface::GetUserLevelName() const {
    // The level is read under the lock through `GetUserLevel`. Levels 0 and 1 share a name, and
    // any value outside 0..4, negatives included, gets the default name.
    switch (GetUserLevel()) {
        case 0:
        case 1:
            return "普通用户";
        case 2:
            return "黄金贵宾用户";
        case 3:
            return "白金贵宾用户";
        case 4:
            return "钻石贵宾用户";
        default:
            return "体验用户";
    }
}

int WebServerInterface::GetUserLevel() const {
    std::lock_guard<std::mutex> lock(stateLock_);
    return userLevel_;
}

void WebServerInterface::SetUserLevel(int level) {
    std::lock_guard<std::mutex> lock(stateLock_);
    userLevel_ = level;
}

int WebServerInterface::GetLoginResult() const {
    std::lock_guard<std::mutex> lock(stateLock_);
    return loginResult_;
}

void WebServerInterface::SetLoginResult(int result) {
    std::lock_guard<std::mutex> lock(stateLock_);
    loginResult_ = result;
}

std::string WebServerInterface::GetLastError() const {
    std::lock_guard<std::mutex> lock(stateLock_);
    // Errors are kept per thread id, so a synchronous operation on one thread and the worker do
    // not overwrite each other's text. A thread that never set one gets an empty string.
    const auto it = lastErrors_.find(std::this_thread::get_id());
    return it == lastErrors_.end() ? std::string() : it->second;
}

void WebServerInterface::SetLastError(const std::string& text) {
    std::lock_guard<std::mutex> lock(stateLock_);
    lastErrors_[std::this_thread::get_id()] = text;
}

std::string WebServerInterface::GetTextUrl() const {
    std::lock_guard<std::mutex> lock(stateLock_);
    return textUrl_;
}

bool WebServerInterface::SetTextUrl(const std::string& url) {
    // `TextRequestUrl` appends "?n=..." directly, so a URL that already had a query or fragment
    // would get a second one; such URLs are refused. Only the primary text URL changes.
    if (!IsOpenablePageUrl(url) || url.find_first_of("?#") != std::string::npos) {
        return false;
    }
    std::lock_guard<std::mutex> lock(stateLock_);
    textUrl_ = url;
    return true;
}

std::string WebServerInterface::GetJsonUrl() const {
    std::lock_guard<std::mutex> lock(stateLock_);
    return jsonUrl_;
}

std::string WebServerInterface::GetServiceUrl() const {
    std::lock_guard<std::mutex> lock(stateLock_);
    return serviceUrl_;
}

void WebServerInterface::SetPageOpener(PageOpener* opener) {
    std::lock_guard<std::mutex> lock(stateLock_);
    // Null is allowed: `OpenPage` then falls back to `defaultOpener_`.
    pageOpener_ = opener;
}

// ----- encodings -----

std::string WebServerInterface::HexEncode(const std::string& text) {
    return textproto::HexEncode(text);
}
std::string WebServerInterface::ByteToHex(unsigned char byte) {
    return textproto::ByteToHex(byte);
}
std::string WebServerInterface::EscapeText(const std::string& text) {
    return textproto::EscapeText(text);
}
bool WebServerInterface::IsSuccessReply(const std::string& text) {
    return textproto::IsSuccessReply(text);
}

std::string WebServerInterface::TextRequestUrl(const std::string& base, const std::string& keys) const {
    const Credentials c = CredentialsCopy();
    // Every text request starts with the escaped number, then the client and version codes as they
    // stand, and `keys` must begin with "&". For example, number 123 and keys "&t=1&p=AB" give
    // base + "?n=123&f=00001002&v=721102000&t=1&p=AB".
    return base + "?n=" + textproto::EscapeValue(c.number) + "&f=" + clientCode_ + "&v=" + versionCode_ +
           keys;
}

// ----- queue and worker -----

std::uint64_t WebServerInterface::Enqueue(std::unique_ptr<HttpReq> request) {
    // 0 is returned when the client is stopped. It is never a request's id, because ids come from
    // a pre-increment starting at 1.
    std::uint64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        if (stopFlag_) {
            return 0;
        }
        // The id is taken under the same lock as the push, so ids rise in queue order.
        id = request->id = ++lastRequestId_;
        requestQueue_.push_back(std::move(request));
    }
    // Notifying after the lock is released spares the woken worker from blocking on it at once.
    queueWake_.notify_one();
    return id;
}

std::uint64_t WebServerInterface::EnqueueJson(std::unique_ptr<HttpReq> request) {
    // The `static_cast` relies on the caller passing an `IJsonRequest` type, as every queued JSON
    // operation below does.
    auto* json = static_cast<WEB_INTERFACE::IJsonRequest*>(request.get());
    // The URL is read and the body built at enqueue time, so a `SwapServers` afterwards does not
    // move this request. `Send` posts the copied `postData` instead of the URL.
    json->url = GetJsonUrl();
    json->Build();
    json->CopyBodyToPostData();
    return Enqueue(std::move(request));
}

std::size_t WebServerInterface::QueuedCount() const {
    std::lock_guard<std::mutex> lock(queueLock_);
    return requestQueue_.size();
}

void WebServerInterface::WorkerThread() {
    // Records this thread as the owner that `Deliver`'s `AssertOwner` checks against.
    workerOwner_.Bind();
    for (;;) {
        std::unique_ptr<HttpReq> request;
        {
            std::unique_lock<std::mutex> lock(queueLock_);
            // The predicate guards against spurious wake-ups. `stopFlag_` is tested first, so
            // queued requests are dropped, not sent, once `Shutdown` has begun.
            queueWake_.wait(lock, [this] { return stopFlag_ || !requestQueue_.empty(); });
            if (stopFlag_) {
                return;
            }
            request = std::move(requestQueue_.front());
            requestQueue_.pop_front();
        }
        std::string reply;
        WebAnswer answer = WebAnswer::kAnswered;
        const bool ok = Execute(*request, reply, answer);
        // `CreateResponse` always returns a response, so each request taken here leads to one
        // delivery, even when `Execute` failed with an empty reply.
        std::unique_ptr<HttpRsp> response = CreateResponse(*request, std::move(reply), ok);
        // Any exception from `Parse` is caught, so a malformed reply cannot end the worker; the
        // response goes out marked failed with `errorText` set.
        try {
            response->Parse();
        } catch (...) {
            response->ok = false;
            response->errorText = "解码出错";
        }
        response->requestId = request->id;
        response->answer = answer;
        // Applied after `Parse`, since a response may set `ok` from its body.
        if (answer != WebAnswer::kAnswered) {
            response->ok = false;  // whatever an empty body reads as, nothing was answered
        }
        {
            // Checked again because the exchange may have taken long. A `Shutdown` meanwhile means
            // no delivery, in line with dropped requests producing no reply.
            std::lock_guard<std::mutex> lock(queueLock_);
            if (stopFlag_) {
                return;
            }
        }
        // The receivers run here, on the worker, and the next request waits until they return. The
        // response is destroyed at the end of this pass, so receivers must not keep it.
        Deliver(*response);
    }
}

void WebServerInterface::Deliver(HttpRsp& response) {
    workerOwner_.AssertOwner("WebServerInterface::Deliver");
    // The type is copied to a local whose address is passed with the response; both live only for
    // this call.
    const HttpReqType type = response.type;
    PostResponse(&response, &type);
}

bool WebServerInterface::Execute(const HttpReq& request, std::string& replyText) {
    // Both overloads use the queued-request deadline, not the login or download one.
    return Send(request, replyText, deadlines_.request);
}

bool WebServerInterface::Execute(const HttpReq& request, std::string& replyText, WebAnswer& answer) {
    return Send(request, replyText, deadlines_.request, &answer);
}

bool WebServerInterface::Send(const HttpReq& request, std::string& replyText,
                              std::chrono::milliseconds deadline, WebAnswer* answerOut) {
    // Cleared first, so every failure path leaves an empty reply.
    replyText.clear();
    WebAnswer unused = WebAnswer::kAnswered;
    WebAnswer& how = answerOut ? *answerOut : unused;
    // Stays `kNotDelivered` when building the `HTTP` object or parsing the URL throws.
    how = WebAnswer::kNotDelivered;  // also when the exchange could not even be set up
    // Whether the request is JSON decides both the reply size cap and how success is judged below.
    const bool isJson = dynamic_cast<const WEB_INTERFACE::IJsonRequest*>(&request) != nullptr;
    try {
        Utility::HTTP http(Utility::Url::FromUtf8(request.url), Utility::HTTP::e_post);
        http.SetReadTimeout(readTimeout_);
        http.SetDeadline(deadline);
        http.SetAbortFlag(&abort_);
        http.SetMaxAnswerBytes(isJson ? WEB_INTERFACE::kMaxJsonReplyBytes
                                      : WEB_INTERFACE::kMaxTextReplyBytes);
        std::string answer;
        // Without `postData`, the URL text itself is posted as the body.
        const int error = http.SendRequest(request.postData.empty() ? request.url : request.postData, answer);
        // Set before the error check so that even a failed exchange reports whether the request
        // may have reached the server.
        how = AnswerFor(error, http.MayHaveArrived());
        if (error != Utility::HTTP_OK) {
            LogError("WebServerInterface::Execute()",
                     "type " + std::to_string(request.type) + ": " + Utility::HttpErrorText(error));
            SetLastError(kNoAnswer);
            return false;
        }
        // A reply that is not valid UTF-8 is taken as GBK and converted leniently, so every later
        // check sees UTF-8.
        std::string text = IsValidUtf8(answer) ? std::move(answer) : GbkToUtf8Lenient(answer);
        // Even after `HTTP_OK`, the status code and text can show that the back end gave no
        // answer, for example a gateway's error page.
        how = AnswerForStatus(http.StatusCode(), text, isJson);
        if (how != WebAnswer::kAnswered) {
            LogError("WebServerInterface::Execute()", "type " + std::to_string(request.type) + ": status " +
                                                          std::to_string(http.StatusCode()) +
                                                          " without the back end's answer");
            SetLastError(kNoAnswer);
            return false;
        }
        replyText = std::move(text);
        if (isJson) {
            // JSON success is settled later by the response's `Parse`; here only a non-empty body
            // counts.
            return !replyText.empty();
        }
        // A text reply without the success prefix is still left in `replyText`, so its response
        // can read the back end's error.
        if (textproto::IsSuccessReply(replyText)) {
            return true;
        }
        SetLastError(kServerError);
        return false;
    } catch (const std::exception& e) {
        LogError("WebServerInterface::Execute()", e.what());
        return false;
    }
}

std::unique_ptr<HttpRsp> WebServerInterface::CreateResponse(const HttpReq& request, std::string text,
                                                            bool ok) {
    using namespace WEB_INTERFACE;
    const auto* json = dynamic_cast<const IJsonRequest*>(&request);
    // -1 for text requests. For the contacts and weather types, `cmd` picks the response class; an
    // unknown `cmd` breaks out to the generic response.
    const int cmd = json ? json->cmd : -1;
    // The JSON response classes are built without `ok`: they decide success from their own parse,
    // and `Execute`'s result is not passed to them.
    switch (request.type) {
        case HTTP_REQ_QUERY_BALANCE:
            return std::make_unique<QueryBalanceRsp>(std::move(text), ok);
        case HTTP_REQ_SMS:
            return std::make_unique<SmsRsp>(std::move(text), ok);
        case HTTP_REQ_QUERY_RECHARGE_CARD_INFO:
            return std::make_unique<QueryRechargeCardInfoRsp>(std::move(text), ok);
        case HTTP_REQ_JSON_CONTACTS:
            if (cmd == 2) {
                return std::make_unique<IJsonDownloadContactsResponse>(std::move(text));
            }
            if (cmd == 3) {
                return std::make_unique<IJsonAddContactResponse>(std::move(text));
            }
            if (cmd == 4 || cmd == 5) {
                return std::make_unique<IJsonResponse>(std::move(text), HTTP_REQ_JSON_CONTACTS);
            }
            break;
        case HTTP_REQ_JSON_WEATHER:
            if (cmd == 1) {
                return std::make_unique<IJsonQueryProvinceResponse>(std::move(text));
            }
            if (cmd == 2) {
                return std::make_unique<IJsonQueryCitiesResponse>(std::move(text));
            }
            if (cmd == 3) {
                return std::make_unique<IJsonWeatherBriefingResponse>(std::move(text));
            }
            break;
        case HTTP_REQ_JSON_LOGIN:
            return std::make_unique<IJsonLoginResponse>(std::move(text));
        case HTTP_REQ_JSON_CHANNEL_INFO:
            return std::make_unique<IJsonChannelInfoResponse>(std::move(text));
        case HTTP_REQ_JSON_ADVER_DETAIL:
            return std::make_unique<IJsonAdverDetailResponse>(std::move(text));
        case HTTP_REQ_JSON_GET_FRIEND:
            return std::make_unique<IJsonGetFriendResponse>(std::move(text));
        default:
            break;
    }
    // The generic response keeps the type, the text and `ok`; it covers callbacks, other unlisted
    // types and unknown commands.
    return std::make_unique<HttpRsp>(request.type, std::move(text), ok);
}

// ----- queued operations -----

std::uint64_t WebServerInterface::QueryBalance() {
    // The same "t=1&c=7" keys as `Login`, without "z" and "b".
    const std::string url = TextRequestUrl(GetTextUrl(), "&t=1&c=7&p=" + GetEncodedCredentials());
    return Enqueue(std::make_unique<HttpReq>(HTTP_REQ_QUERY_BALANCE, url));
}

void WebServerInterface::QueryRechargeCardInfo() {
    const std::string url = TextRequestUrl(GetTextUrl(), "&c=3&i=&t=1&p=" + GetEncodedCredentials());
    // The request id is dropped, so this reply can be matched only by its type.
    Enqueue(std::make_unique<HttpReq>(HTTP_REQ_QUERY_RECHARGE_CARD_INFO, url));
}

std::uint64_t WebServerInterface::SendSms(const std::string& recipients, const std::string& message) {
    // Recipients are escaped with "," left literal, so the list separators survive. The message
    // goes through the text escaping instead.
    const std::string url =
        TextRequestUrl(GetTextUrl(), "&t=15&i=&z=1&p=" + GetEncodedCredentials() +
                                         "&c=2&c1=" + textproto::EscapeValue(recipients, ",") +
                                         "&c2=" + textproto::EscapeText(message));
    return Enqueue(std::make_unique<HttpReq>(HTTP_REQ_SMS, url));
}

void WebServerInterface::RequestCallback(const std::string& callee) {
    const Credentials c = CredentialsCopy();
    // Account, password, number and callee are joined with commas from one snapshot and then
    // hex-encoded.
    const std::string p = textproto::HexEncode(c.account + "," + c.password + "," + c.number + "," + callee);
    Enqueue(std::make_unique<HttpReq>(HTTP_REQ_CALLBACK, TextRequestUrl(GetTextUrl(), "&t=0&c=0&p=" + p)));
}

std::uint64_t WebServerInterface::DownloadContacts() {
    // The credentials are encoded at call time, so a later `SetCredentials` does not change a
    // request already queued.
    return EnqueueJson(
        std::make_unique<WEB_INTERFACE::IJsonDownloadContactsRequest>(versionCode_, GetEncodedCredentials()));
}

std::uint64_t WebServerInterface::AddContacts(const std::vector<ContactGroupRecord>& groups) {
    return EnqueueJson(
        std::make_unique<WEB_INTERFACE::IJsonAddContact>(versionCode_, GetEncodedCredentials(), groups));
}

std::uint64_t WebServerInterface::ModifyContacts(const std::vector<ContactGroupRecord>& groups) {
    return EnqueueJson(
        std::make_unique<WEB_INTERFACE::IJsonModifyContact>(versionCode_, GetEncodedCredentials(), groups));
}

std::uint64_t WebServerInterface::DeleteContacts(const std::vector<ContactGroupRecord>& groups) {
    return EnqueueJson(
        std::make_unique<WEB_INTERFACE::IJsonDeleteContact>(versionCode_, GetEncodedCredentials(), groups));
}

void WebServerInterface::JsonLoginAsync() {
    const Credentials c = CredentialsCopy();
    // Unlike the other JSON operations, this one passes the raw account, phone and password, with
    // login way 1.
    EnqueueJson(std::make_unique<WEB_INTERFACE::IJsonLogin>(versionCode_, 1, c.account, c.phone, c.password));
}

void WebServerInterface::GetProvinces() {
    EnqueueJson(std::make_unique<WEB_INTERFACE::IJsonGetProvince>(versionCode_, GetEncodedCredentials()));
}

void WebServerInterface::GetCities(const std::string& province) {
    EnqueueJson(std::make_unique<WEB_INTERFACE::IJsonGetCityViaProvince>(versionCode_,
                                                                         GetEncodedCredentials(), province));
}

void WebServerInterface::GetWeatherBriefing(const std::string& city) {
    EnqueueJson(std::make_unique<WEB_INTERFACE::IJsonGetWeatherBriefing>(versionCode_,
                                                                         GetEncodedCredentials(), city));
}

void WebServerInterface::GetChannelDetails() {
    EnqueueJson(std::make_unique<WEB_INTERFACE::IJsonGetChannelDetails>(versionCode_));
}

void WebServerInterface::GetAdPictures(const std::vector<AdSpaceRecord>& adSpaces) {
    // Carries no credentials, only the version and the advert spaces.
    EnqueueJson(std::make_unique<WEB_INTERFACE::IJsonGetADPictures>(versionCode_, adSpaces));
}

void WebServerInterface::GetFriendList(int page) {
    EnqueueJson(
        std::make_unique<WEB_INTERFACE::IJsonGetFriendList>(versionCode_, GetEncodedCredentials(), page));
}

void AttachToWebServer(CMsgReceiver* receiver) {
    // Forwards to `CMsgTrigger::Attach` on the process's instance, building that instance on first
    // use.
    WebServerInterface::GetInstance().Attach(receiver);
}
