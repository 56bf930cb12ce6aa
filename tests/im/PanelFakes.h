// Fakes of what the IM panel's logic drives: a session that records its commands, timers that the
// test fires by hand, a host whose dialogs answer from scripted values, a chat window that records.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/im/IMPanelModel.h"

// Records each command as a "verb args" string in calls, so tests can check both order and counts.
// The test sets server and sessionLoggedIn to steer what the model sees.
struct FakeSession : IMPanelSession {
    std::string server = "im.example";
    bool loginRunning = false;
    bool sessionLoggedIn = false;
    std::vector<std::string> calls;  // "verb arg..." in order

    std::string Server() const override { return server; }
    // While loginRunning is true, StartLogin refuses and records nothing, standing in for a login
    // thread that has not ended. The tests expect the model to handle the false return.
    bool StartLogin(const std::string& password, const std::string& account) override {
        if (loginRunning) {
            return false;
        }
        calls.push_back("login " + account + " " + password);
        return true;
    }
    bool SessionLoggedIn() const override { return sessionLoggedIn; }
    // Disconnect also clears sessionLoggedIn, so SessionLoggedIn answers false until the test sets
    // it again.
    void Disconnect() override {
        sessionLoggedIn = false;
        calls.push_back("disconnect");
    }
    void FetchVCard(const std::string& id) override { calls.push_back("vcard " + id); }
    void StoreVCard(const IMContact& own) override { calls.push_back("store " + own.nickname); }
    void SetPresence(int presence) override { calls.push_back("presence " + std::to_string(presence)); }
    void AddContact(const std::string& id, const std::string& remark, const std::string& group,
                    const std::string& text) override {
        calls.push_back("add " + id + " " + remark + " " + group + " " + text);
    }
    void SendFriendRequest(const std::string& id, const std::string& text) override {
        calls.push_back("request " + id + " " + text);
    }
    // full() keeps the resource, so approvals for the same user from different resources are
    // recorded as different calls.
    void AnswerSubscriptionRequest(const gloox::JID& jid, bool approve) override {
        calls.push_back(std::string(approve ? "approve " : "deny ") + jid.full());
    }
    void RemoveContact(const std::string& id) override { calls.push_back("remove " + id); }
    void RenameContact(const std::string& id, const std::string& name) override {
        calls.push_back("rename " + id + " " + name);
    }
    // SetServer also changes what Server() returns, so any domain check made afterwards uses the
    // new host.
    void SetServer(const std::string& host, int port) override {
        server = host;
        calls.push_back("server " + host + " " + std::to_string(port));
    }
    void SendChatMessage(const std::string& id, const std::string& body) override {
        calls.push_back("chat " + id + " " + body);
    }
    void Search(const IMSearchCriteria& criteria) override { calls.push_back("search " + criteria.nick); }
    void PublishStatus(const IMContact& own) override { calls.push_back("status " + own.statusText); }
    // Counts the recorded calls that begin with prefix, since rfind(prefix, 0) matches only at
    // position 0. A prefix like "vcard" therefore counts every fetch, whatever its id.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const auto& c : calls) {
            n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
};

// Never fires by itself: running maps each id to the last period set, and tests call the model's
// OnTimer by hand. A period of 0 still counts as running, which is why Has checks for the key, not
// the value.
struct FakeTimers : IMPanelTimers {
    std::map<int, int> running;  // id -> period
    // Setting an id that is already running overwrites its period, as re-arming a timer would.
    void SetTimer(int id, int ms) override { running[id] = ms; }
    void KillTimer(int id) override { running.erase(id); }
    bool Has(int id) const { return running.count(id) != 0; }
};

// Records opened contacts, incoming messages as "id:body", and closed ids. Tests set current and
// shown to decide whether a message lands in a visible, open chat.
struct FakeChat : IMChatPort {
    std::string current;
    std::vector<std::string> opened, messages, closed;
    bool ready = false;
    void OpenChat(IMContact& c) override { opened.push_back(c.id); }
    void AddIncomingMessage(const IMEvent& e, IMContact& c) override {
        messages.push_back(c.id + ":" + e.body);
    }
    // Only an exact id match counts as the current contact; an empty current matches only an empty
    // id.
    bool IsCurrentContact(const std::string& id) const override { return id == current; }
    bool shown = true;
    bool IsShown() const override { return shown; }
    void ShowHistory() override {}
    void CloseContact(const std::string& id) override { closed.push_back(id); }
    void OnContactPresence(const std::string&) override {}
    void SetReady(bool r) override { ready = r; }
};

// Answers the model's dialogs from scripted fields: askAnswer and requestAnswer for yes/no
// prompts, and accept, addValues and remark for the form dialogs. An empty optional is returned as
// it is.
struct FakeHost : IMPanelHost {
    std::vector<std::string> informed, notices, announced;
    bool askAnswer = true;
    bool requestAnswer = true;
    std::optional<AcceptValues> accept;
    std::optional<AddContactValues> addValues;
    std::optional<std::string> remark;
    std::vector<std::string> offeredGroups;
    std::string myInfo;
    bool online = false;
    int suggestions = 0;
    // Runs inside a dialog, as events drained by its loop would.
    std::function<void()> duringDialog;

    void SetMyInfo(const std::string& text, bool on, const std::string&) override {
        myInfo = text;
        online = on;
    }
    void SetMyPortrait(const std::string&) override {}
    void SetPresenceButtonOnline() override {}
    int imPageSwitches = 0;
    void SwitchToImPage() override { ++imPageSwitches; }
    void BringToFront() override {}
    void NotifyNewMessage(const std::string& title, const std::string& text) override {
        notices.push_back(text);
    }
    void AlertMessage() override {}
    void ShowSuggestions() override { ++suggestions; }
    void Redraw() override {}
    void Inform(const std::string& text) override { informed.push_back(text); }
    bool Ask(const std::string&) override { return askAnswer; }
    void Announce(const std::string& text) override { announced.push_back(text); }
    // duringDialog runs before the answer is returned, so a test can deliver events or further
    // clicks while the model is still inside the dialog.
    bool RunRequestDialog(const std::string&, const std::string&) override {
        if (duringDialog) {
            duringDialog();
        }
        return requestAnswer;
    }
    // The offered groups are kept so a test can check which groups the accept dialog listed.
    std::optional<AcceptValues> RunAcceptDialog(const std::string&,
                                                const std::vector<std::string>& groups) override {
        offeredGroups = groups;
        return accept;
    }
    std::function<void()> duringAddDialog;
    // duringAddDialog runs first. When the scripted values leave imNumber empty, the id the dialog
    // was opened for is filled in, as a dialog prefilled with that number would return it.
    std::optional<AddContactValues> RunAddContactDialog(const std::string& id) override {
        if (duringAddDialog) {
            duringAddDialog();
        }
        if (addValues && addValues->imNumber.empty()) {
            AddContactValues v = *addValues;
            v.imNumber = id;
            return v;
        }
        return addValues;
    }
    std::optional<std::string> RunRemarkDialog(const std::string&) override { return remark; }
    // "view <id> <nickname>" or "edit <id> <nickname>" per profile dialog shown.
    std::vector<std::string> profiles;
    // Returns false in every case, after recording which kind of profile dialog was shown.
    bool ShowUserInfo(IMContact& c, bool editable) override {
        profiles.push_back(std::string(editable ? "edit " : "view ") + c.id + " " + c.nickname);
        return false;
    }
};
