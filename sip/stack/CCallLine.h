// One call line: the user agent's record of a dialog (or a REGISTER transaction), keyed by
// Call-ID. Lines are values inside CCallManager; other threads name them by id only.
//
// Outgoing call:  e_idle -INVITE-> e_wait_ring -18x-> e_wait_200 -200/ACK-> e_talking
// Incoming call:  e_idle -INVITE/180-> e_wait_user -200-> e_wait_200ack -ACK-> e_talking
//                 e_wait_user -302-> e_forwarded -ACK-> (removed)
//                 e_wait_user -4xx/6xx-> (removed; the ACK retires the kept answer)
// While talking:  e_talking -re-INVITE refused 488-> e_talking_refused
//                 e_talking -401/407 to a request-> e_talking_401 / e_talking_407
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sip/message/CSipMessage.h"
#include "sip/stack/SipDigest.h"
#include "sip/stack/SipRedirectTargets.h"

struct CCallLine {
    enum State {
        e_idle = 0,
        e_wait_user = 1,
        e_challenged_401 = 2,
        e_challenged_407 = 3,
        e_wait_ring = 4,
        e_wait_200 = 5,
        e_wait_200ack = 6,
        e_talking = 7,
        e_forwarded = 8,
        e_wait_error_ack = 9,
        e_talking_refused = 10,
        e_talking_401 = 11,
        e_talking_407 = 12,
    };

    int state = e_idle;
    int lineId = 0;
    std::string callId;
    bool outgoing = false;  // we sent the INVITE
    bool isRegister = false;

    // Dialog identities. Ours: URI and tag; the peer's: the header value without tag, and tag.
    std::string localUri;
    std::string localTag;
    std::string peerUri;
    std::string peerTag;
    std::string peerNumber;
    std::string remoteTarget;           // the peer's Contact URI
    std::vector<std::string> routeSet;  // Route values for our requests, in order

    int localCSeq = 0;             // CSeq of our last request in the dialog
    int inviteCSeq = 0;            // CSeq of the INVITE that made the dialog (ours or the peer's)
    std::string inviteRequestUri;  // ours: for CANCEL and answered challenges
    std::string inviteToValue;     // ours: the To of our INVITE, without tag
    SVia inviteVia;                // ours: the Via of our INVITE (CANCEL and ACK for errors reuse it)
    std::string inviteBody;        // ours: the SDP we offered
    CSipMessage receivedInvite;    // theirs: responses to it are built from it
    // The challenges our INVITE answers: a server's (401, Authorization) and a proxy's (407,
    // Proxy-Authorization). Each request of the INVITE carries an answer to every one taken.
    struct InviteChallenge {
        bool taken = false;
        DigestChallenge challenge;
        std::vector<std::string> realms;  // realms answered, oldest first
        int staleAnswers = 0;
    };
    InviteChallenge serverChallenge, proxyChallenge;
    int inviteAuthAnswers = 0;           // challenges answered for this INVITE
    SipRedirectTargets redirectTargets;  // ours: the targets our INVITE tried
    int lastRseq = 0;                    // highest RSeq acknowledged with PRACK
    bool reInvitePending = false;        // our re-INVITE waits for its answer
    int reInviteCSeq = 0;
    int offerInOkCSeq = 0;  // a re-INVITE without SDP got our offer in its 200: its ACK answers
    std::map<std::string, int> lastRequestCSeq;  // per method, requests received

    static bool IsTalking(int s) { return s == e_talking || s == e_talking_401 || s == e_talking_407; }
    static bool IsBusy(int s) {
        return s == e_wait_user || s == e_wait_ring || s == e_wait_200 || s == e_wait_200ack ||
               s == e_talking;
    }
    static const char* StateName(int s);

    std::string LocalIdentity() const;  // header value: URI and ";tag=" when we have one
    std::string PeerIdentity() const;
};
