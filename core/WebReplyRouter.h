// Which web replies the main window acts on, and what it does with each.
//
// Route() runs on the web worker inside OnTrigger, reads the reply (which lives only during that
// call), runs the advert picture downloads there, and posts a copy of what the UI needs; the
// posted closures make every window change through WebReplyTarget on the UI thread. The balance
// and the weather are the account service's (core/account).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "web/WebRecords.h"

class HttpRsp;

// The window operations of the routed replies (UI thread).
class WebReplyTarget {
public:
    virtual ~WebReplyTarget() = default;
    virtual void AddChannelTab(const std::string& name, const std::string& url) = 0;
    virtual void ShowAdPicture(const std::string& path) = 0;
    virtual void SetFriendCandidates(const std::vector<FriendRecord>& candidates) = 0;
    // Queues GetFriendList with the next page number and advances it.
    virtual void RequestNextFriendPage() = 0;
    // The answer to a call-back request: its success flag and (the start of) its text.
    virtual void OnCallBackReply(bool ok, const std::string& replyText) {}
};

// The file name an advert picture is saved under: the part after the last "/" of an http or https
// address, when it is a plain name; empty otherwise (the picture is then skipped).
std::string AdPictureFileName(const std::string& url);

class WebReplyRouter {
public:
    using Post = std::function<void(std::function<void()>)>;
    using Download = std::function<bool(const std::string& url, const std::string& path)>;
    using PhoneAccess = std::function<void(const std::string& replyPhone)>;

    static constexpr int kFriendPageSize = 20;
    // How much of a call-back reply's text reaches the UI thread (the status line shows a short
    // reason from it at most).
    static constexpr std::size_t kCallBackReplyBytes = 512;

    // post: hands a closure to the UI thread (dropped when the window is gone).
    // target: used only inside posted closures. adFolder: where advert pictures go.
    WebReplyRouter(WebReplyTarget& target, Post post, Download download, std::string adFolder);

    // The phone of a successful asynchronous login reply is given to the web client when it has
    // none yet (worker thread).
    void SetPhoneAccess(PhoneAccess access) { phoneAccess_ = std::move(access); }

    // The advert resources the program shows: one entry whose resourceid is "1".
    void ResetAdResources();
    std::vector<AdResourceRecord> AdResources() const;
    std::vector<AdSpaceRecord> AdRequest() const;

    // Worker thread: reads the reply and posts what the UI does with it.
    void Route(const HttpRsp& reply);

private:
    void RefreshAdPictures(const std::vector<AdSpaceRecord>& spaces);
    void ClearAdFolder() const;

    WebReplyTarget& target_;
    Post post_;
    Download download_;
    std::string adFolder_;
    PhoneAccess phoneAccess_;

    mutable std::mutex adLock_;
    std::vector<AdResourceRecord> adResources_;
    std::vector<std::string> adLocalFiles_;
};
