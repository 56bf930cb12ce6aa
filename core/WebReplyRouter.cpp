// Web reply routing of the main window.
#include "core/WebReplyRouter.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/Log.h"
#include "web/JsonResponses.h"

using namespace WEB_INTERFACE;

namespace fs = std::filesystem;

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size() ||
            std::tolower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(prefix[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string AdPictureFileName(const std::string& url) {
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) {
        return {};
    }
    const std::size_t slash = url.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    const std::string name = url.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        return {};
    }
    for (const unsigned char c : name) {
        // Control characters, backslashes and the query, fragment and percent characters are
        // rejected, so the name is used verbatim as a file in the advert folder.
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '?' || c == '#' || c == '%') {
            return {};
        }
    }
    return name;
}

WebReplyRouter::WebReplyRouter(WebReplyTarget& target, Post post, Download download, std::string adFolder)
    : target_(target),
      post_(std::move(post)),
      download_(std::move(download)),
      adFolder_(std::move(adFolder)) {
    ResetAdResources();
}

void WebReplyRouter::ResetAdResources() {
    std::lock_guard<std::mutex> hold(adLock_);
    AdResourceRecord record;
    // adResources_ and adLocalFiles_ are parallel vectors of equal length; entry "1" starts with
    // no local file.
    record.resourceid = "1";
    adResources_ = {record};
    adLocalFiles_ = {std::string()};
}

std::vector<AdResourceRecord> WebReplyRouter::AdResources() const {
    std::lock_guard<std::mutex> hold(adLock_);
    return adResources_;
}

std::vector<AdSpaceRecord> WebReplyRouter::AdRequest() const {
    AdSpaceRecord space;
    // The request carries a copy of the current resources in one ad space.
    space.resources = AdResources();
    return {space};
}

void WebReplyRouter::Route(const HttpRsp& reply) {
    switch (reply.type) {
        case HTTP_REQ_JSON_LOGIN: {
            const auto* login = dynamic_cast<const IJsonLoginResponse*>(&reply);
            // The phone is handed over only for a successful reply and only when a callback has
            // been set.
            if (login && reply.ok && phoneAccess_) {
                phoneAccess_(login->phone);
            }
            return;
        }
        case HTTP_REQ_JSON_CHANNEL_INFO: {
            const auto* channels = dynamic_cast<const IJsonChannelInfoResponse*>(&reply);
            if (!channels) {
                return;
            }
            for (const ChannelRecord& channel : channels->channels) {
                // Only channels with seq 4 and type 0 become tabs. Name and url are copied into
                // the closure because the reply does not outlive Route.
                if (channel.seq == 4 && channel.type == 0) {
                    post_([this, name = channel.channalname, url = channel.channalurl] {
                        target_.AddChannelTab(name, url);
                    });
                }
            }
            return;
        }
        case HTTP_REQ_JSON_ADVER_DETAIL: {
            const auto* adverts = dynamic_cast<const IJsonAdverDetailResponse*>(&reply);
            if (adverts && reply.ok) {
                RefreshAdPictures(adverts->adspaces);
            }
            return;
        }
        case HTTP_REQ_JSON_GET_FRIEND: {
            const auto* friends = dynamic_cast<const IJsonGetFriendResponse*>(&reply);
            if (!friends || !reply.ok || friends->friends.empty()) {
                return;
            }
            std::vector<FriendRecord> candidates = friends->friends;
            // A page of exactly kFriendPageSize entries asks for the next page; a shorter page
            // ends the paging. For example, 20 friends fetch another page, while 7 stop it.
            const bool fullPage = candidates.size() == kFriendPageSize;
            post_([this, candidates = std::move(candidates), fullPage] {
                target_.SetFriendCandidates(candidates);
                if (fullPage) {
                    target_.RequestNextFriendPage();
                }
            });
            return;
        }
        case HTTP_REQ_CALLBACK: {
            const bool ok = reply.ok;
            // substr caps the copied text at kCallBackReplyBytes; a shorter body is copied whole.
            std::string text = reply.body.substr(0, kCallBackReplyBytes);
            post_([this, ok, text = std::move(text)] { target_.OnCallBackReply(ok, text); });
            return;
        }
        default:
            return;
    }
}

void WebReplyRouter::ClearAdFolder() const {
    std::error_code error;
    // A missing folder is created and nothing is removed. Any errors are only recorded and then
    // ignored.
    if (!fs::is_directory(adFolder_, error)) {
        fs::create_directories(adFolder_, error);
        return;
    }
    // On an iteration error the iterator is the end one, so the loop does nothing. Subdirectories
    // are left in place.
    for (const fs::directory_entry& entry : fs::directory_iterator(adFolder_, error)) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored) || entry.is_symlink(ignored)) {
            fs::remove(entry.path(), ignored);
        }
    }
}

void WebReplyRouter::RefreshAdPictures(const std::vector<AdSpaceRecord>& spaces) {
    if (adFolder_.empty()) {
        return;  // no private folder for the pictures: the current ones stay
    }
    ClearAdFolder();
    std::vector<AdResourceRecord> resources;
    std::vector<std::string> files;
    {
        std::lock_guard<std::mutex> hold(adLock_);
        resources = adResources_;
        files = adLocalFiles_;
    }
    for (const AdSpaceRecord& space : spaces) {
        for (const AdResourceRecord& offered : space.resources) {
            // Offered resources are matched by resourceid; an offered id with no known entry is
            // ignored.
            for (std::size_t i = 0; i < resources.size(); ++i) {
                if (resources[i].resourceid != offered.resourceid) {
                    continue;
                }
                resources[i].statmode = offered.statmode;
                resources[i].resource = offered.resource;
                resources[i].contenturl = offered.contenturl;
                const std::string name = AdPictureFileName(offered.resource);
                if (name.empty()) {
                    LogError("MainFrameDlg::RefreshAdPictures()",
                             "Skipped advert picture address " + offered.resource);
                    continue;
                }
                const std::string path = (fs::path(adFolder_) / name).string();
                // A missing download function or a failed download clears that entry's local file.
                files[i] = download_ && download_(offered.resource, path) ? path : std::string();
            }
        }
    }
    std::string shown;
    {
        std::lock_guard<std::mutex> hold(adLock_);
        adResources_ = resources;
        adLocalFiles_ = files;
        for (std::size_t i = 0; i < adResources_.size(); ++i) {
            // Only entry "1" is shown, and it is posted only when it has a local file.
            if (adResources_[i].resourceid == "1") {
                shown = adLocalFiles_[i];
                break;
            }
        }
    }
    if (!shown.empty()) {
        post_([this, shown] { target_.ShowAdPicture(shown); });
    }
}
