// The routed web replies, each handed to the window (or the service) that shows it.
#include "mainwnd/WebReplyWindows.h"

#include "core/dial/DialService.h"
#include "im/panel/CIMpanel.h"
#include "mainwnd/MainFrameDlg.h"

void WebReplyWindows::AddChannelTab(const std::string& name, const std::string& url) {
    frame_.AddChannelTab(name, url);
}

void WebReplyWindows::ShowAdPicture(const std::string& path) {
    frame_.ShowAdPicture(path);
}

void WebReplyWindows::SetFriendCandidates(const std::vector<FriendRecord>& candidates) {
    // Each record becomes a contact with only nickname, id (from the account) and telephone
    // filled; every other IMContact field keeps its default. An empty list still reaches the IM
    // page as an empty vector.
    std::vector<IMContact> people;
    for (const FriendRecord& record : candidates) {
        IMContact person;
        person.nickname = record.nickname;
        person.id = record.account;
        person.telephone = record.phone;
        people.push_back(person);
    }
    imPage_.SetFriendCandidates(people);
}

void WebReplyWindows::RequestNextFriendPage() {
    frame_.RequestNextFriendPage();
}

void WebReplyWindows::OnCallBackReply(bool ok, const std::string& replyText) {
    // The call-back answer bypasses the main window and goes straight to the dial service.
    dial_.OnCallBackReply(ok, replyText);
}
