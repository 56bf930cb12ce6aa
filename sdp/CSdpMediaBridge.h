// ISipMedia over media descriptions: our SDP is built by CSdp from the target's local
// descriptions (the basic audio stream's direction set for hold and resume, in a copy), and a
// peer's SDP is parsed by CSdp, marked with who made the offer, and handed to the target.
// The program's media manager implements ISipMediaTarget.
//
// Offer/answer state (RFC 3264): a peer's offer that was accepted makes the next body we build
// our answer, whose audio direction is the one negotiated (a sendonly offer is answered
// recvonly) and which states the packet time we send. The o= version goes up whenever the body
// differs from the one we sent before.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sdp/CMediaDes.h"
#include "sdp/ISipMedia.h"

class ISipMediaTarget {
public:
    virtual ~ISipMediaTarget() = default;
    // The local descriptions of the active streams (the basic audio stream first).
    virtual std::vector<CMediaDes> GetLocalDescriptions() = 0;
    // 0 accepted, -1 refused. isAnswer: the descriptions answer our offer.
    virtual int SetRemoteDescriptions(const std::vector<CMediaDes>& list, bool isAnswer) = 0;
};

class CSdpMediaBridge : public ISipMedia {
public:
    explicit CSdpMediaBridge(ISipMediaTarget& target) : target_(target) {}

    std::string LocalSdp(int audioDirection) override;
    // Also -1 for an answer that rejects every stream (all ports 0): the call has no media.
    int ApplyRemoteSdp(const std::string& body, bool isAnswer, bool offerer) override;

private:
    ISipMediaTarget& target_;
    std::mutex lock_;  // the state below; the target has its own lock
    bool answerDue_ = false;
    std::uint64_t version_ = 778899;
    std::string lastBody_;
};
