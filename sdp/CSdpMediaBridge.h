// ISipMedia over media descriptions: our SDP is built by CSdp from the target's local
// descriptions (the basic audio stream's direction set for hold and resume, in a copy), and a
// peer's SDP is parsed by CSdp, marked with who made the offer, and handed to the target.
// The program's media manager implements ISipMediaTarget.
#pragma once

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
    int ApplyRemoteSdp(const std::string& body, bool isAnswer, bool offerer) override;

private:
    ISipMediaTarget& target_;
};
