// The IM panel's logic: the login state (offline / connecting / online, relogin 5 s after a
// disconnect and again after every login that did not connect, the wait doubling up to 60 s; a
// 10 s guard on a login that never answers; no relogin once a login elsewhere took the account
// over, until the user logs in again), what each IMEvent changes, the friend list and its
// groups, strangers, the queue of friend-request notices, the vCard fetch queue (paced one every
// 2 s, waiting while offline, holding every friend whose profile neither this run nor the
// contact cache has), the contact cache, and the user's commands on friends. It owns the
// contacts; the tree model and the windows only point at them. UI thread only.
//
//   offline --StartLogin--> connecting --IMEV_CONNECTED--> online
//      ^                        |  guard (10 s)               | IMEV_DISCONNECTED
//      +------------------------+--guard: relogin armed       v
//      +---- relogin timer (5, 10, 20, 40, 60, 60 ... s) <--- offline, relogin armed
//      +---- the user's login <--- offline, replaced elsewhere <--- IMEV_DISCONNECTED (conflict)
#pragma once

#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/im/IMPanelPorts.h"
#include "core/im/IMTreeModel.h"

namespace imtimer {
inline constexpr int kVCardQueue = 102;
inline constexpr int kPresence = 103;
inline constexpr int kShowSuggestions = 104;
inline constexpr int kRelogin = 105;
inline constexpr int kConnectGuard = 106;
// A profile asked for is shown once its vCard has come (at once, off the event dispatch), or
// after the wait when the server does not answer.
inline constexpr int kShowProfile = 107;
inline constexpr int kProfileWait = 108;
// The notice that a login elsewhere took the account over, shown off the event dispatch.
inline constexpr int kReplacedNotice = 109;
}  // namespace imtimer

// What the user is told when another login of the account took the IM connection over.
inline constexpr const char* kLoggedInElsewhereText =
    "您的账号已在其他地方登录，本机已离线。如需重新登录，请在状态菜单中选择“在线”。";

// Which items of the contact menu are greyed for a contact.
struct IMMenuState {
    bool remarkEnabled = false;     // 修改备注名: friends only
    bool addFriendEnabled = false;  // 加为好友: strangers only
};

class IMPanelModel {
public:
    static constexpr int kVCardPeriodMs = 2000;
    static constexpr int kPresencePeriodMs = 120000;
    static constexpr int kSuggestionsDelayMs = 10000;
    static constexpr int kReloginDelayMs = 5000;
    static constexpr int kReloginMaxDelayMs = 60000;
    // The wait before relogin attempt number `attempts` (0 after a connection): 5 s, doubling.
    static int ReloginDelayMs(int attempts);
    static constexpr int kConnectGuardMs = 10000;
    static constexpr int kProfileWaitMs = 5000;

    // `cachePath` is the contact cache file (empty: no cache).
    IMPanelModel(IMPanelSession& session, IMPanelTimers& timers, IMPanelHost& host, IMChatPort& chat,
                 IMTreeModel& tree, std::string cachePath);
    // Writes the contact cache when there are contacts.
    ~IMPanelModel();
    IMPanelModel(const IMPanelModel&) = delete;
    IMPanelModel& operator=(const IMPanelModel&) = delete;

    // The login's account and password; an empty value keeps the old one.
    void SetAccount(const std::string& accountId, const std::string& password);
    const std::string& AccountId() const { return accountId_; }

    // The first login, or the user's: also after another login of the account took it over.
    void StartLogin();
    void OnTimer(int id);
    void OnIMEvent(const IMEvent& event);
    // The user clicked the tray notice: the current friend request is dealt with.
    void OnNoticeClicked();

    // Commands.
    void OnAddFriend();
    void AddFriend(const std::string& imNumber);
    bool CanAddFriend(const std::string& imNumber);
    void OnAddFriendCmd(IMContact& contact);
    void OnDeleteFriendCmd(IMContact& contact);
    void OnRemarkNameCmd(IMContact& contact);
    // Shows the profile once this run's vCard of it has come: a profile is never shown (nor
    // edited and stored) before the server's copy is known.
    void OnViewProfileCmd(const std::string& imNumber);
    // True once the own vCard (or the server's word that it has none) has come this run.
    bool OwnProfileLoaded() const {
        return loadedProfiles_.count(ownProfile_.id) != 0 && !ownProfile_.id.empty();
    }
    // The name the header shows: the own vCard's nickname once it has come for this account,
    // else the account id (empty before the login sets it).
    std::string OwnHeaderName() const;
    void OpenChat(IMContact& contact);
    // The hidden command box; true when the command was recognised.
    bool RunDebugCommand(const std::string& text);
    static IMMenuState MenuState(const IMContact& contact);

    IMContact* FindContact(const std::string& imNumber);
    IMContact* AddStranger(const std::string& imNumber);
    void RemoveContact(const std::string& imNumber);
    void AddGroupName(const std::string& name);
    // The IM number of a JID of our server; empty for any other JID.
    std::string UserIdFromJid(const gloox::JID& jid) const;

    bool LoggedIn() const { return loggedIn_; }
    bool Connecting() const { return connecting_; }
    // Another login of the account took the connection over; no relogin until the user's login.
    bool ReplacedElsewhere() const { return replacedElsewhere_; }
    void SetOwnPresence(int presence) { ownPresence_ = presence; }
    const IMContact& OwnProfile() const { return ownProfile_; }
    const std::list<std::unique_ptr<IMContact>>& Contacts() const { return contacts_; }
    const std::vector<std::string>& Groups() const { return groups_; }
    const std::list<std::string>& VCardQueue() const { return vcardQueue_; }
    std::size_t PendingNotices() const;
    bool SaveContactCache() const;

private:
    struct Notice {
        gloox::JID peer;
        std::string text;
        bool shown = false;
    };

    void OnSubscriptionRequest(const IMEvent& event);
    void OnRosterPresence(const IMEvent& event);
    void OnRoster(const IMEvent& event);
    // A contact we asked accepted (or asked back): listed as a friend at once.
    void OnFriendMade(const IMEvent& event);
    // Lists the IM number as a friend in the group under the remark name: a listed stranger moves
    // there, anyone else is added and the profile fetched.
    void ListFriend(const std::string& imNumber, const std::string& group, const std::string& name);
    void OnChatMessage(const IMEvent& event);
    void OnVCard(const IMEvent& event);
    void OnProfileAnswered(const std::string& imNumber);
    void ShowProfile(const std::string& imNumber);
    void OnConnected();
    void OnDisconnected(const IMEvent& event);
    // A login attempt unless one is under way (the relogin timer's, and the user's).
    void TryLogin();
    void ArmRelogin();
    void FetchVCard(const std::string& imNumber);
    // Onto the vCard queue unless it is there already; the queue's timer runs, while logged in,
    // until it is empty.
    void QueueVCard(const std::string& imNumber);
    // Whether a vCard of the contact came this run or its profile came from the contact cache.
    bool ProfileFetched(const std::string& imNumber) const;
    // Queues every friend whose profile no run has fetched: a quit, a kill or a drop before the
    // queue was done leaves no profile blank for good.
    void QueueUnfetchedProfiles();
    void ShowNextNotice();
    void HandleFriendRequest(const Notice& notice);
    bool LoadContactCache();
    IMContact* AppendContact(std::unique_ptr<IMContact> contact);

    IMPanelSession& session_;
    IMPanelTimers& timers_;
    IMPanelHost& host_;
    IMChatPort& chat_;
    IMTreeModel& tree_;
    std::string cachePath_;

    std::string accountId_;
    std::string password_;
    bool connecting_ = false;
    int reloginAttempts_ = 0;  // relogins since the last connection
    bool replacedElsewhere_ = false;
    bool connectedBefore_ = false;  // an IM login of this run has connected
    bool loggedIn_ = false;
    int ownPresence_ = 0;
    IMContact ownProfile_;
    std::list<std::unique_ptr<IMContact>> contacts_;
    std::set<const IMContact*> testContacts_;  // made by cmd-addroster: never cached
    std::vector<std::string> groups_{kDefaultGroup};
    std::list<Notice> notices_;
    bool noticeReady_ = true;
    const Notice* currentNotice_ = nullptr;
    bool handlingNotice_ = false;
    std::list<std::string> vcardQueue_;
    bool vcardQueueArmed_ = false;
    bool rosterApplied_ = false;
    std::set<std::string> presenceReported_;  // friends whose presence has come since this login
    bool firstOwnVCard_ = true;
    std::set<std::string> loadedProfiles_;  // IM numbers whose vCard came this run
    std::set<std::string> cachedProfiles_;  // IM numbers whose fetched profile the cache held
    std::string pendingProfile_;            // asked for, waiting for its vCard
};
