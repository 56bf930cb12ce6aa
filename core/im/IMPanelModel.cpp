#include "core/im/IMPanelModel.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/Log.h"
#include "core/im/FriendDialogRules.h"
#include "im/session/IMContactCache.h"
#include "im/session/IMJid.h"

namespace {
constexpr int kSubscriptionBoth = 8;   // gloox::S10nBoth
constexpr int kPresenceAvailable = 0;  // gloox::Presence::Available
constexpr int kPresenceUnavailable = 5;
constexpr int kChatMessage = 1;  // gloox::Message::Chat

bool IsOnline(int presence) {
    return presence >= kPresenceAvailable && presence < kPresenceUnavailable;
}
}  // namespace

IMPanelModel::IMPanelModel(IMPanelSession& session, IMPanelTimers& timers, IMPanelHost& host,
                           IMChatPort& chat, IMTreeModel& tree, std::string cachePath)
    : session_(session),
      timers_(timers),
      host_(host),
      chat_(chat),
      tree_(tree),
      cachePath_(std::move(cachePath)) {}

IMPanelModel::~IMPanelModel() {
    if (!contacts_.empty()) {
        SaveContactCache();
    }
}

void IMPanelModel::SetAccount(const std::string& accountId, const std::string& password) {
    if (!accountId.empty()) {
        accountId_ = accountId;
    }
    if (!password.empty()) {
        password_ = password;
    }
}

std::string IMPanelModel::UserIdFromJid(const gloox::JID& jid) const {
    return ::UserIdFromJid(jid, session_.Server());
}

void IMPanelModel::StartLogin() {
    replacedElsewhere_ = false;
    TryLogin();
}

void IMPanelModel::TryLogin() {
    if (connecting_ || loggedIn_) {
        return;
    }
    if (!session_.StartLogin(password_, accountId_)) {
        return;  // an earlier login is still under way
    }
    connecting_ = true;
    timers_.SetTimer(imtimer::kConnectGuard, kConnectGuardMs);
}

void IMPanelModel::OnTimer(int id) {
    switch (id) {
        case imtimer::kVCardQueue:
            // Offline, a fetch would be dropped and its friend lost from the queue: the queue
            // waits for the next login, which arms the timer again.
            if (vcardQueue_.empty() || !loggedIn_) {
                timers_.KillTimer(id);
                vcardQueueArmed_ = false;
            } else {
                const std::string next = vcardQueue_.front();
                vcardQueue_.pop_front();
                FetchVCard(next);
            }
            break;
        case imtimer::kPresence:
            if (loggedIn_) {
                session_.SetPresence(ownPresence_);
            }
            break;
        case imtimer::kShowSuggestions:
            timers_.KillTimer(id);
            host_.ShowSuggestions();
            break;
        case imtimer::kRelogin:
            timers_.KillTimer(id);
            if (replacedElsewhere_) {
                break;
            }
            ++reloginAttempts_;
            TryLogin();
            if (!connecting_ && !loggedIn_) {
                ArmRelogin();  // the previous login thread has not ended yet
            }
            break;
        case imtimer::kConnectGuard:
            timers_.KillTimer(id);
            connecting_ = false;
            if (!loggedIn_ && !replacedElsewhere_) {
                ArmRelogin();  // the server is still away: try again, waiting longer each time
            }
            break;
        case imtimer::kReplacedNotice:
            // Shown from a timer, not inside the event's dispatch; it came by itself, so it blocks
            // nothing (the hang-up of a call under it).
            timers_.KillTimer(id);
            if (replacedElsewhere_ && !loggedIn_) {
                host_.Announce(kLoggedInElsewhereText);
            }
            break;
        case imtimer::kShowProfile: {
            timers_.KillTimer(id);
            const std::string imNumber = std::exchange(pendingProfile_, std::string());
            if (!imNumber.empty()) {
                ShowProfile(imNumber);
            }
            break;
        }
        case imtimer::kProfileWait: {
            // No answer: a friend's profile shows what is known; the own one is not offered
            // for editing, since its OK would store blanks over what the server holds.
            timers_.KillTimer(id);
            timers_.KillTimer(imtimer::kShowProfile);
            const std::string imNumber = std::exchange(pendingProfile_, std::string());
            if (imNumber.empty()) {
                break;
            }
            if (imNumber == ownProfile_.id && !OwnProfileLoaded()) {
                LogError("CIMpanel::ShowUserInfo()", "the own profile has not come from the server");
            } else {
                ShowProfile(imNumber);
            }
            break;
        }
        default:
            break;
    }
}

void IMPanelModel::OnIMEvent(const IMEvent& event) {
    switch (event.kind) {
        case IMEV_SUBSCRIBE_REQUEST:
            OnSubscriptionRequest(event);
            break;
        case IMEV_UNSUBSCRIBE_REQUEST:
            RemoveContact(UserIdFromJid(event.peer));
            tree_.ClearHover();
            host_.Redraw();
            break;
        case IMEV_ROSTER_PRESENCE:
            OnRosterPresence(event);
            break;
        case IMEV_ROSTER:
            OnRoster(event);
            break;
        case IMEV_ITEM_SUBSCRIBED:
            OnFriendMade(event);
            break;
        case IMEV_MESSAGE:
            OnChatMessage(event);
            break;
        case IMEV_VCARD:
            OnVCard(event);
            break;
        case IMEV_VCARD_STORED:
            FetchVCard(accountId_);
            // Clients that fetch a profile when a presence of it comes see the new one now.
            if (loggedIn_) {
                session_.SetPresence(ownPresence_);
            }
            break;
        case IMEV_VCARD_FETCHED:
            // The server answered that it holds no vCard (or cannot give it): what is known stands.
            OnProfileAnswered(UserIdFromJid(event.peer));
            break;
        case IMEV_DISCONNECTED:
            OnDisconnected(event);
            break;
        case IMEV_CONNECTED:
            OnConnected();
            break;
        default:
            break;  // search results belong to the search window
    }
}

void IMPanelModel::OnSubscriptionRequest(const IMEvent& event) {
    const std::string full = event.peer.full();
    const bool duplicate = std::any_of(notices_.begin(), notices_.end(),
                                       [&](const Notice& n) { return !n.shown && n.peer.full() == full; });
    if (!duplicate) {
        notices_.push_back(Notice{event.peer, event.text, false});
    }
    ShowNextNotice();
}

std::size_t IMPanelModel::PendingNotices() const {
    return static_cast<std::size_t>(
        std::count_if(notices_.begin(), notices_.end(), [](const Notice& n) { return !n.shown; }));
}

void IMPanelModel::ShowNextNotice() {
    if (!noticeReady_) {
        return;
    }
    for (const Notice& notice : notices_) {
        if (!notice.shown) {
            noticeReady_ = false;
            currentNotice_ = &notice;
            host_.NotifyNewMessage("好友请求",
                                   UserIdFromJid(notice.peer) + "请求添加你为好友，点击图标查看吧！");
            return;
        }
    }
}

void IMPanelModel::OnNoticeClicked() {
    // The request dialogs run their own event loop: a second click meanwhile waits its turn.
    if (handlingNotice_) {
        return;
    }
    if (currentNotice_) {
        handlingNotice_ = true;
        host_.BringToFront();
        const Notice notice = *currentNotice_;  // the dialogs may see the queue change
        try {
            HandleFriendRequest(notice);
        } catch (const std::exception& e) {
            LogError("CIMpanel::OnNoticeClicked()", e.what());
        }
        const Notice* handled = currentNotice_;
        notices_.remove_if([handled](const Notice& n) { return &n == handled; });
        currentNotice_ = nullptr;
        handlingNotice_ = false;
    }
    noticeReady_ = true;
    ShowNextNotice();
}

void IMPanelModel::HandleFriendRequest(const Notice& notice) {
    const std::string imNumber = UserIdFromJid(notice.peer);
    if (imNumber.empty()) {
        return;
    }
    if (IMContact* listed = FindContact(imNumber); listed && listed->group != kStrangerGroup) {
        // Already a friend (we asked too while this request waited): the friendship is completed
        // without asking the user a second time.
        session_.AnswerSubscriptionRequest(notice.peer, true);
        return;
    }
    if (!host_.RunRequestDialog(imNumber, notice.text.empty() ? std::string(kNoRequestText) : notice.text)) {
        // Declined: the requester hears the refusal, and leaves our roster if an item was made.
        session_.AnswerSubscriptionRequest(notice.peer, false);
        session_.RemoveContact(imNumber);
        return;
    }
    std::vector<std::string> offered;
    for (const std::string& g : groups_) {
        if (g != kStrangerGroup) {
            offered.push_back(g);
        }
    }
    const std::optional<AcceptValues> accepted = host_.RunAcceptDialog(imNumber, offered);
    if (!accepted) {
        return;
    }
    AddGroupName(accepted->group);
    session_.AnswerSubscriptionRequest(notice.peer, true);
    // Asks back with no request text: the requester's program approves it without showing it,
    // and a text would show in other clients as a request message the user never wrote.
    session_.AddContact(imNumber, accepted->remarkName, accepted->group, std::string());
    // The dialogs ran an event loop: the stranger may have gone meanwhile; ListFriend looks again.
    ListFriend(imNumber, accepted->group, accepted->remarkName);
    host_.Redraw();
    SaveContactCache();
}

void IMPanelModel::ListFriend(const std::string& imNumber, const std::string& group,
                              const std::string& name) {
    if (IMContact* stranger = FindContact(imNumber)) {
        tree_.RemoveContactItem(*stranger);
        tree_.ClearHover();
        stranger->group = group;
        stranger->name = name;
        stranger->subscription = kSubscriptionBoth;
        tree_.AddGroup(group);
        tree_.AddContactItem(stranger);
        return;
    }
    auto contact = std::make_unique<IMContact>();
    contact->group = group;
    contact->name = name;
    contact->id = imNumber;
    contact->subscription = kSubscriptionBoth;
    contact->presence = kPresenceUnavailable;
    tree_.AddGroup(group);
    AppendContact(std::move(contact));
    FetchVCard(imNumber);
}

void IMPanelModel::OnFriendMade(const IMEvent& event) {
    // Only someone on our roster, that is someone we asked: a "subscribed" from anyone else
    // makes no friend.
    const std::string imNumber = UserIdFromJid(event.peer);
    if (imNumber.empty() || imNumber == accountId_ || event.roster.empty()) {
        return;
    }
    const IMContact* listed = FindContact(imNumber);
    if (!listed || listed->group == kStrangerGroup) {
        const IMRosterEntry& item = event.roster.front();
        const std::string group =
            item.groups.empty() || item.groups.front().empty() ? kDefaultGroup : item.groups.front();
        AddGroupName(group);
        ListFriend(imNumber, group, item.name);
        SaveContactCache();
    }
    // A request of theirs still waiting in the queue is answered with the friendship; the one
    // whose balloon shows is answered when clicked (HandleFriendRequest finds a friend).
    const std::string bare = event.peer.bare();
    for (auto it = notices_.begin(); it != notices_.end();) {
        if (!it->shown && &*it != currentNotice_ && it->peer.bare() == bare) {
            session_.AnswerSubscriptionRequest(it->peer, true);
            it = notices_.erase(it);
        } else {
            ++it;
        }
    }
    host_.Redraw();
}

void IMPanelModel::OnRosterPresence(const IMEvent& event) {
    if (IMContact* contact = FindContact(UserIdFromJid(event.peer))) {
        // The presences that follow a login, a relogin too, report where each friend stands now
        // (the server answers its probe for an offline friend as well). Taken as returns, they
        // would fetch every friend online at each login, which the contact cache is there to
        // spare, and after a long outage every friend shown offline when the connection dropped.
        // Only a later step from offline to online is a return.
        const bool reportedBefore = !presenceReported_.insert(contact->id).second;
        const bool cameOnline = reportedBefore && !IsOnline(contact->presence) && IsOnline(event.presence);
        contact->presence = event.presence;
        if (!event.text.empty()) {
            contact->statusText = event.text;
        }
        chat_.OnContactPresence(contact->id);
        // A friend who comes back may have changed the profile while away: fetched again, paced
        // by the queue. Away, busy and status-text changes of a friend online fetch nothing, or
        // every idle timer of a friend's client would cost us a round trip.
        if (cameOnline) {
            QueueVCard(contact->id);
        }
    }
    host_.Redraw();
}

void IMPanelModel::QueueVCard(const std::string& imNumber) {
    if (std::find(vcardQueue_.begin(), vcardQueue_.end(), imNumber) == vcardQueue_.end()) {
        vcardQueue_.push_back(imNumber);
    }
    if (!vcardQueueArmed_ && loggedIn_) {
        timers_.SetTimer(imtimer::kVCardQueue, kVCardPeriodMs);
        vcardQueueArmed_ = true;
    }
}

bool IMPanelModel::ProfileFetched(const std::string& imNumber) const {
    return loadedProfiles_.count(imNumber) != 0 || cachedProfiles_.count(imNumber) != 0;
}

void IMPanelModel::QueueUnfetchedProfiles() {
    for (const auto& contact : contacts_) {
        if (contact->subscription == kSubscriptionBoth && !testContacts_.count(contact.get()) &&
            !ProfileFetched(contact->id)) {
            QueueVCard(contact->id);
        }
    }
}

void IMPanelModel::OnRoster(const IMEvent& event) {
    if (rosterApplied_) {
        return;  // a relogin keeps the list; presences bring it up to date
    }
    rosterApplied_ = true;
    for (const IMRosterEntry& item : event.roster) {
        if (item.subscription != kSubscriptionBoth) {
            continue;
        }
        const std::string imNumber = UserIdFromJid(gloox::JID(item.jid));
        if (imNumber.empty() || FindContact(imNumber)) {
            continue;
        }
        auto contact = std::make_unique<IMContact>();
        contact->group =
            item.groups.empty() || item.groups.front().empty() ? kDefaultGroup : item.groups.front();
        contact->id = imNumber;
        contact->name = item.name;
        contact->presence = kPresenceUnavailable;
        contact->subscription = kSubscriptionBoth;
        tree_.AddGroup(contact->group);
        AddGroupName(contact->group);
        AppendContact(std::move(contact));
    }
    LoadContactCache();
    QueueUnfetchedProfiles();
    SaveContactCache();
    host_.Redraw();
}

void IMPanelModel::OnChatMessage(const IMEvent& event) {
    if (event.messageType != kChatMessage) {
        return;
    }
    const std::string imNumber = UserIdFromJid(event.peer);
    if (imNumber.empty() || imNumber == accountId_) {
        return;
    }
    IMContact* contact = FindContact(imNumber);
    if (!contact) {
        contact = AddStranger(imNumber);
    }
    if (!contact) {
        return;
    }
    chat_.AddIncomingMessage(event, *contact);
    const bool current = chat_.IsCurrentContact(imNumber);
    if (current) {
        chat_.ShowHistory();
    }
    // The current conversation is read only when the user can see it: behind another bottom tab,
    // or closed, its message is marked like any other until the chat window shows again.
    if (!current || !chat_.IsShown()) {
        tree_.MarkContactUnread(imNumber);
        tree_.MarkGroupUnread(contact->group);
    }
    host_.AlertMessage();
    host_.Redraw();
}

void IMPanelModel::OnVCard(const IMEvent& event) {
    if (!event.vcard) {
        return;
    }
    const IMContact record = ProfileFromVCard(*event.vcard, event.peer);
    if (record.id.empty()) {
        return;
    }
    if (record.id != ownProfile_.id) {
        if (IMContact* contact = FindContact(record.id)) {
            ApplyProfileFields(*contact, record);
            host_.Redraw();
        }
        OnProfileAnswered(record.id);
        return;
    }
    OnProfileAnswered(record.id);
    const std::string ageGroup = ownProfile_.ageGroup;
    ApplyProfileFields(ownProfile_, record);
    ownProfile_.ageGroup = ageGroup;
    if (firstOwnVCard_ && record.nickname.empty()) {
        ownProfile_.nickname = ownProfile_.id;
        session_.StoreVCard(ownProfile_);
    }
    firstOwnVCard_ = false;
    // Every own vCard: after a relogin, or a profile changed from elsewhere, the header follows
    // what the server holds.
    host_.SetMyInfo(OwnHeaderName(), true, ownProfile_.statusText);
    host_.SetMyPortrait(ownProfile_.portrait);
}

std::string IMPanelModel::OwnHeaderName() const {
    if (OwnProfileLoaded() && ownProfile_.id == accountId_ && !ownProfile_.nickname.empty()) {
        return ownProfile_.nickname;
    }
    return accountId_;
}

int IMPanelModel::ReloginDelayMs(int attempts) {
    int delay = kReloginDelayMs;
    for (int i = 0; i < attempts && delay < kReloginMaxDelayMs; ++i) {
        delay *= 2;
    }
    return std::min(delay, kReloginMaxDelayMs);
}

void IMPanelModel::ArmRelogin() {
    timers_.SetTimer(imtimer::kRelogin, ReloginDelayMs(reloginAttempts_));
}

void IMPanelModel::OnConnected() {
    reloginAttempts_ = 0;
    presenceReported_.clear();
    // The first connection of the run brings the IM page forward and, a little later, the
    // suggestions; a relogin leaves the user where he is (on a call, in the phone book).
    const bool first = !connectedBefore_;
    connectedBefore_ = true;
    if (first) {
        timers_.SetTimer(imtimer::kShowSuggestions, kSuggestionsDelayMs);
    }
    loggedIn_ = true;
    connecting_ = false;
    timers_.KillTimer(imtimer::kConnectGuard);
    chat_.SetReady(true);
    host_.SetMyInfo(OwnHeaderName(), true, ownProfile_.statusText);
    ownProfile_.id = accountId_;
    host_.SetPresenceButtonOnline();
    ownProfile_.presence = kPresenceAvailable;
    session_.FetchVCard(accountId_);
    if (first) {
        host_.SwitchToImPage();
    }
    timers_.KillTimer(imtimer::kPresence);
    timers_.SetTimer(imtimer::kPresence, kPresencePeriodMs);
    // What the queue had left, and the fetches a drop cut off unanswered, go on now.
    QueueUnfetchedProfiles();
    if (!vcardQueue_.empty() && !vcardQueueArmed_) {
        timers_.SetTimer(imtimer::kVCardQueue, kVCardPeriodMs);
        vcardQueueArmed_ = true;
    }
    host_.Redraw();
}

void IMPanelModel::OnDisconnected(const IMEvent& event) {
    loggedIn_ = false;
    connecting_ = false;
    timers_.KillTimer(imtimer::kConnectGuard);
    chat_.SetReady(false);
    host_.SetMyInfo(OwnHeaderName(), false, ownProfile_.statusText);
    if (session_.SessionLoggedIn()) {
        session_.Disconnect();
    }
    timers_.KillTimer(imtimer::kVCardQueue);
    vcardQueueArmed_ = false;
    if (event.resourceConflict) {
        // Another copy logged in as this account. Logging in again by ourselves would throw it
        // off in turn, and it us, for ever: this copy stays off until its user says otherwise.
        LogInfo("CIMpanel::OnDisconnected()", "the account logged in elsewhere; no relogin");
        replacedElsewhere_ = true;
        timers_.KillTimer(imtimer::kRelogin);
        timers_.SetTimer(imtimer::kReplacedNotice, 0);
    } else if (!replacedElsewhere_) {
        // (After a takeover, the disconnect that follows is our own, reported by the library.)
        ArmRelogin();
    }
    host_.Redraw();
}

void IMPanelModel::FetchVCard(const std::string& imNumber) {
    if (!imNumber.empty() && loggedIn_) {
        session_.FetchVCard(imNumber);
    }
}

IMContact* IMPanelModel::FindContact(const std::string& imNumber) {
    for (auto& contact : contacts_) {
        if (contact->id == imNumber) {
            return contact.get();
        }
    }
    return nullptr;
}

IMContact* IMPanelModel::AppendContact(std::unique_ptr<IMContact> contact) {
    IMContact* raw = contact.get();
    contacts_.push_back(std::move(contact));
    tree_.AddContactItem(raw);
    return raw;
}

IMContact* IMPanelModel::AddStranger(const std::string& imNumber) {
    if (imNumber.empty() || imNumber == accountId_) {
        return nullptr;
    }
    if (IMContactRow* row = tree_.FindContactItem(imNumber)) {
        return row->contact;
    }
    auto contact = std::make_unique<IMContact>();
    contact->id = imNumber;
    contact->group = kStrangerGroup;
    contact->presence = kPresenceAvailable;
    tree_.AddGroup(kStrangerGroup);
    AddGroupName(kStrangerGroup);
    return AppendContact(std::move(contact));
}

void IMPanelModel::RemoveContact(const std::string& imNumber) {
    if (!loggedIn_) {
        return;
    }
    auto it =
        std::find_if(contacts_.begin(), contacts_.end(), [&](const auto& c) { return c->id == imNumber; });
    if (it == contacts_.end()) {
        return;
    }
    session_.RemoveContact(imNumber);
    tree_.RemoveContactItem(**it);
    chat_.CloseContact(imNumber);
    testContacts_.erase(it->get());
    presenceReported_.erase(imNumber);  // listed again, the friend is fetched by the listing
    contacts_.erase(it);
    SaveContactCache();
}

void IMPanelModel::AddGroupName(const std::string& name) {
    if (std::find(groups_.begin(), groups_.end(), name) == groups_.end()) {
        groups_.push_back(name);
    }
}

bool IMPanelModel::LoadContactCache() {
    if (cachePath_.empty()) {
        return false;
    }
    std::vector<IMContact> records;
    std::string error;
    const bool read = ::LoadContactCache(cachePath_, records, &error);
    if (!read && !error.empty()) {
        LogError("CIMpanel::LoadContactCache()", error);
    }
    // A damaged file still gives what was read before the damage.
    MergeCachedContacts(records, contacts_);
    for (const IMContact& record : records) {
        if (HoldsFetchedProfile(record)) {
            cachedProfiles_.insert(record.id);
        }
    }
    return read;
}

bool IMPanelModel::SaveContactCache() const {
    if (cachePath_.empty()) {
        return false;
    }
    std::vector<IMContact> list;
    for (const auto& contact : contacts_) {
        if (!testContacts_.count(contact.get())) {
            list.push_back(*contact);
        }
    }
    std::string error;
    if (!::SaveContactCache(cachePath_, list, &error)) {
        LogError("CIMpanel::SaveContactCache()", error);
        return false;
    }
    return true;
}

// --- Commands. ---

bool IMPanelModel::CanAddFriend(const std::string& imNumber) {
    if (imNumber == ownProfile_.id || imNumber == accountId_) {
        host_.Inform("不能添加自己");
        return false;
    }
    if (const IMContact* listed = FindContact(imNumber);
        listed && listed->subscription == kSubscriptionBoth) {
        host_.Inform("已存在，请勿重新添加");
        return false;
    }
    return true;
}

void IMPanelModel::OnAddFriend() {
    if (!loggedIn_) {
        if (host_.Ask("已离线，是否重新登录")) {
            StartLogin();
        }
        return;
    }
    const std::optional<AddContactValues> values = host_.RunAddContactDialog({});
    if (!values || !loggedIn_ || !CanAddFriend(values->imNumber)) {
        return;
    }
    session_.SendFriendRequest(values->imNumber, values->requestText);
    host_.Inform("添加请求已发送，请等待对方确认");
}

void IMPanelModel::AddFriend(const std::string& imNumber) {
    if (!loggedIn_) {
        if (host_.Ask("已离线，是否重新登录")) {
            StartLogin();
        }
        return;
    }
    const std::optional<AddContactValues> values = host_.RunAddContactDialog(imNumber);
    if (!values || !loggedIn_ || !CanAddFriend(values->imNumber)) {
        return;
    }
    session_.AddContact(values->imNumber, values->remarkName, values->group, values->requestText);
    host_.Inform("添加请求已发送，请等待对方确认");
}

void IMPanelModel::OnAddFriendCmd(IMContact& contact) {
    if (!loggedIn_) {
        return;
    }
    const std::string imNumber = contact.id;  // the dialog's loop may remove the contact
    const std::optional<AddContactValues> values = host_.RunAddContactDialog(imNumber);
    if (!values || !loggedIn_ || !CanAddFriend(values->imNumber)) {
        return;
    }
    session_.SendFriendRequest(values->imNumber, values->requestText);
    host_.Inform("添加请求已发送，请等待对方确认");
}

void IMPanelModel::OnDeleteFriendCmd(IMContact& contact) {
    const std::string imNumber = contact.id;
    const std::string group = contact.group;
    if (!host_.Ask("确定删除？")) {
        return;
    }
    RemoveContact(imNumber);
    tree_.ClearGroupUnread(group);
    tree_.ClearHover();
    host_.Redraw();
}

void IMPanelModel::OnRemarkNameCmd(IMContact& contact) {
    const std::string imNumber = contact.id;
    const std::optional<std::string> name = host_.RunRemarkDialog(contact.name);
    if (!name || name->empty()) {
        return;
    }
    if (IMContact* still = FindContact(imNumber)) {
        still->name = *name;
        session_.RenameContact(imNumber, *name);
        host_.Redraw();
    }
}

void IMPanelModel::OnViewProfileCmd(const std::string& imNumber) {
    if (!loggedIn_ || imNumber.empty()) {
        return;
    }
    if (imNumber != ownProfile_.id && !FindContact(imNumber)) {
        return;
    }
    session_.FetchVCard(imNumber);
    if (loadedProfiles_.count(imNumber)) {
        ShowProfile(imNumber);
        return;
    }
    // Shown when the answer comes; a second request meanwhile replaces the first.
    pendingProfile_ = imNumber;
    timers_.KillTimer(imtimer::kProfileWait);
    timers_.SetTimer(imtimer::kProfileWait, kProfileWaitMs);
}

void IMPanelModel::OnProfileAnswered(const std::string& imNumber) {
    if (imNumber.empty()) {
        return;
    }
    loadedProfiles_.insert(imNumber);
    if (imNumber == pendingProfile_) {
        timers_.KillTimer(imtimer::kProfileWait);
        timers_.SetTimer(imtimer::kShowProfile, 0);
    }
}

void IMPanelModel::ShowProfile(const std::string& imNumber) {
    if (!loggedIn_) {
        return;
    }
    if (imNumber == ownProfile_.id) {
        if (host_.ShowUserInfo(ownProfile_, true)) {
            host_.SetMyInfo(ownProfile_.nickname, true, ownProfile_.statusText);
            session_.StoreVCard(ownProfile_);
        }
    } else if (IMContact* contact = FindContact(imNumber)) {
        host_.ShowUserInfo(*contact, false);
    }
}

void IMPanelModel::OpenChat(IMContact& contact) {
    chat_.OpenChat(contact);
    tree_.ClearContactUnread(contact.id);
    tree_.ClearGroupUnread(contact.group);
    host_.Redraw();
}

IMMenuState IMPanelModel::MenuState(const IMContact& contact) {
    const bool stranger = contact.group == kStrangerGroup;
    return IMMenuState{!stranger, stranger};
}

bool IMPanelModel::RunDebugCommand(const std::string& text) {
    if (text == "cmd-vcard") {
        FetchVCard(accountId_);
        return true;
    }
    if (text == "cmd-addroster") {
        for (const char* digit : {"0", "1"}) {
            auto contact = std::make_unique<IMContact>();
            contact->id = digit;
            contact->nickname = digit;
            contact->group = kDefaultGroup;
            contact->presence = kPresenceAvailable;
            testContacts_.insert(contact.get());
            AppendContact(std::move(contact));
        }
        host_.Redraw();
        return true;
    }
    return text == "cmd-getroster" || text == "cmd-test";
}
