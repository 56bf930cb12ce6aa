// Where the routed web replies show (WebReplyRouter's target): the channel tabs and the advert
// picture in the main window, the people-you-may-know candidates on the IM page, the friend list's
// next page through the main window's page count, the call-back answer in the dial service.
#pragma once

#include "core/WebReplyRouter.h"

class CIMpanel;
class DialService;
class MainFrameDlg;

class WebReplyWindows : public WebReplyTarget {
public:
    WebReplyWindows(MainFrameDlg& frame, CIMpanel& imPage, DialService& dial)
        : frame_(frame), imPage_(imPage), dial_(dial) {}

    void AddChannelTab(const std::string& name, const std::string& url) override;
    void ShowAdPicture(const std::string& path) override;
    void SetFriendCandidates(const std::vector<FriendRecord>& candidates) override;
    void RequestNextFriendPage() override;
    void OnCallBackReply(bool ok, const std::string& replyText) override;

private:
    MainFrameDlg& frame_;
    CIMpanel& imPage_;
    DialService& dial_;
};
