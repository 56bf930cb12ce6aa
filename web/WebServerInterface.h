// The one client of the operator's web back end: server URLs, credentials, the queue of pending
// requests with its worker thread, and the synchronous operations that run on the caller's thread.
//
// Queued operations may be called from any thread (also from a receiver, on the worker). The
// worker sends them one at a time in queue order, builds and parses each reply and hands it to
// every attached receiver (CMsgReceiver::OnTrigger, on the worker thread) before it takes the
// next request. A failed request is delivered once with ok false; nothing is retried.
//
// Owner: the worker thread sends the queued requests and runs every receiver (checked in debug
// builds); the synchronous operations run on their caller's thread.
// Every member that several threads use is behind one lock; texts are returned as copies.
// Shutdown() (also run by the destructor) aborts an exchange under way, drops the requests still
// queued (they produce no reply) and joins the worker, so exit never waits on a stalled server.
//
//   worker:  idle --request queued--> sending --answer/error--> delivering --all receivers done--> idle
//            any state --Shutdown--> stopped
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Common/OwnerThread.h"
#include "app/MsgTrigger.h"
#include "web/HttpReq.h"
#include "web/HttpRsp.h"
#include "web/PageOpener.h"
#include "web/WebAnswer.h"
#include "web/WebConfig.h"
#include "web/WebRecords.h"

class WebServerInterface : public CMsgTrigger {
public:
    // loginResult values.
    enum LoginResult : int {
        e_login_none = 0,  // no answer (or none readable): try the other server
        e_login_accepted = 1,
        e_login_rejected = 2,  // wrong account or password
        e_login_refused = 3,   // the back end answered with an error of its own
    };

    // The process's instance, built on first use from WebConfig::FromEnvironment().
    static WebServerInterface& GetInstance();

    explicit WebServerInterface(const WebConfig& config);
    ~WebServerInterface() override;

    // Stops the worker for good (see above). Safe to call more than once.
    void Shutdown();

    // ----- credentials and state -----
    // Non-empty arguments replace their fields (a number goes to both phone and number).
    void SetCredentials(const std::string& account, const std::string& number, const std::string& password);
    void SetNumber(const std::string& number);
    std::string GetNumber() const;
    std::string GetAccount() const;
    std::string GetVersionCode() const { return versionCode_; }
    // HexEncode("account,password"): the "p" of the text requests and the "acc" of JSON ones.
    std::string GetEncodedCredentials() const;
    // Exchanges the primary and backup URLs of both protocols (not the recharge URL).
    void SwapServers();
    // The current offer text once per distinct text for the life of the object.
    bool TakeNewOffer(std::string& offer);
    std::string GetUserLevelName() const;
    int GetUserLevel() const;
    void SetUserLevel(int level);
    int GetLoginResult() const;
    // The last failure text that an operation run on the calling thread set (empty when none).
    std::string GetLastError() const;

    std::string GetTextUrl() const;
    // Replaces the primary text URL (the settings' "SUPER_HTTP_SEVER"); only http(s) URLs.
    bool SetTextUrl(const std::string& url);
    std::string GetJsonUrl() const;
    std::string GetServiceUrl() const;
    // "http://" + the primary host: the service's web site.
    std::string GetSiteBase() const { return siteBase_; }
    // The most a queued request or a recharge may take in all: after it the exchange is given
    // up and its connection closed.
    std::chrono::milliseconds RequestDeadline() const { return deadlines_.request; }

    // The browser opener (default: xdg-open). Not owned; must outlive its use.
    void SetPageOpener(PageOpener* opener);

    // ----- queued operations (replies through the receivers) -----
    // Those that return a number return the request's id, which its reply carries (requestId);
    // 0 when nothing was queued (the client is shut down).
    std::uint64_t QueryBalance();
    void QueryRechargeCardInfo();
    std::uint64_t SendSms(const std::string& recipients, const std::string& message);
    void RequestCallback(const std::string& callee);
    std::uint64_t DownloadContacts();
    std::uint64_t AddContacts(const std::vector<ContactGroupRecord>& groups);
    std::uint64_t ModifyContacts(const std::vector<ContactGroupRecord>& groups);
    std::uint64_t DeleteContacts(const std::vector<ContactGroupRecord>& groups);
    void JsonLoginAsync();
    void GetProvinces();
    void GetCities(const std::string& province);
    void GetWeatherBriefing(const std::string& city);
    void GetChannelDetails();
    void GetAdPictures(const std::vector<AdSpaceRecord>& adSpaces);
    void GetFriendList(int page);
    std::size_t QueuedCount() const;

    // ----- synchronous operations (caller's thread; nothing delivered to receivers) -----
    bool Login(std::string& primaryServer, std::string& alternateServer);
    bool LoginByPhone(const std::string& phone, std::string& accountName, std::string& primaryServer,
                      std::string& alternateServer);
    // Login way 1 by account, 2 by phone. True when the reply's "ret" is 0; the body is the
    // answer. Sets loginResult: accepted, rejected (wrong credentials), refused (another error
    // of the back end), or none when no readable answer came.
    bool JsonLogin(int loginWay, std::string& body);
    bool QueryNewVersion(std::string& catalogUrl, std::string& downloadBase);
    bool DownloadReleaseCatalog(const std::string& targetPath, std::string& downloadBase);
    // At most 127 UTF-16 units of URL; the file is replaced only by a complete 2xx answer of at
    // most maxBytes.
    static constexpr std::size_t kMaxPictureBytes = 2u << 20;  // an advert picture
    bool DownloadToFile(const std::string& url, const std::string& targetPath, std::size_t maxBytes);
    // cardKind 0 own card, 1 China Mobile, 2 China Unicom. `answer`, when given, tells a refusal
    // (kAnswered, or values refused before sending) from a request that never reached the back
    // end and from one whose answer did not come (the card may have been charged).
    bool RechargeWithCard(int cardKind, const std::string& cardNumber, const std::string& amount,
                          const std::string& cardPassword, WebAnswer* answer = nullptr);
    bool RechargeWithChannel(const RechargeChannelRecord& channel, const std::string& cardNumber,
                             const std::string& cardPassword, const std::string& amount,
                             WebAnswer* answer = nullptr);
    bool OpenCallDetailPage();
    void OpenZfbRechargePage(int amount);
    void OpenWebRechargePage(int amount);
    void OpenFindPasswordPage();

    // ----- the exchange itself (worker and synchronous operations) -----
    // POSTs the request (its postData, else its URL text); true for a text answer that begins
    // with the success prefix. JSON requests decide success from their reply instead.
    bool Execute(const HttpReq& request, std::string& replyText);
    // The same, also telling whether an answer came at all.
    bool Execute(const HttpReq& request, std::string& replyText, WebAnswer& answer);
    static std::unique_ptr<HttpRsp> CreateResponse(const HttpReq& request, std::string replyText, bool ok);

    // The text protocol's encodings (textproto).
    static std::string HexEncode(const std::string& text);
    static std::string ByteToHex(unsigned char byte);
    static std::string EscapeText(const std::string& text);
    static bool IsSuccessReply(const std::string& text);

private:
    struct Credentials {
        std::string account, password, phone, number;
    };
    Credentials CredentialsCopy() const;
    std::string TextRequestUrl(const std::string& base, const std::string& keys) const;
    std::uint64_t Enqueue(std::unique_ptr<HttpReq> request);
    std::uint64_t EnqueueJson(std::unique_ptr<HttpReq> request);
    void WorkerThread();
    // Hands a reply to every attached receiver; the worker's own step.
    void Deliver(HttpRsp& response);
    void SetLastError(const std::string& text);
    void SetLoginResult(int result);
    // Execute within the given deadline.
    bool Send(const HttpReq& request, std::string& replyText, std::chrono::milliseconds deadline,
              WebAnswer* answer = nullptr);
    int TextExchange(const std::string& url, std::string& answer, std::chrono::milliseconds deadline,
                     WebAnswer* how = nullptr);
    bool TextLogin(const std::string& url, bool byPhone, std::string& accountName, std::string& primaryServer,
                   std::string& alternateServer);
    bool Recharge(const std::string& url, WebAnswer* answer);
    void OpenPage(const std::string& pathAndQuery);

    const std::string clientCode_ = "00001002";
    const std::string versionCode_ = "721102000";
    const std::string siteBase_;
    const std::chrono::milliseconds readTimeout_;
    const WebConfig::Deadlines deadlines_;

    mutable std::mutex stateLock_;
    std::map<std::thread::id, std::string> lastErrors_;
    int loginResult_ = e_login_none;
    int userLevel_ = 0;
    std::vector<std::string> announcedOffers_;
    std::string currentOffer_;
    std::string textUrl_, textUrlBackup_, jsonUrl_, jsonUrlBackup_, serviceUrl_;
    Credentials credentials_;
    PageOpener* pageOpener_ = nullptr;
    XdgPageOpener defaultOpener_;

    mutable std::mutex queueLock_;
    std::condition_variable queueWake_;
    std::deque<std::unique_ptr<HttpReq>> requestQueue_;
    std::uint64_t lastRequestId_ = 0;
    bool stopFlag_ = false;
    std::atomic<bool> abort_{false};
    std::thread worker_;
    COMM::OwnerThread workerOwner_;
};

// Attaches a receiver to the process's web back-end client (nothing for null or one attached).
void AttachToWebServer(CMsgReceiver* receiver);
