// ISipMedia over media descriptions: our SDP is built by CSdp from the target's local
// descriptions (the basic audio stream's direction set for hold and resume, in a copy), and a
// peer's SDP is parsed by CSdp, marked with who made the offer, and handed to the target.
// The program's media manager implements ISipMediaTarget.
//
// The user agent asks for our SDP under its own lock, and the target must never be entered
// there (it may be waiting for its engine). So the target publishes its local descriptions to
// the bridge whenever they change, and LocalSdp encodes the last list published. Applying a
// peer's SDP goes to the target directly: the user agent calls that without its lock.
//
// Offer/answer state (RFC 3264): a peer's offer that was accepted makes the next body we build
// our answer, whose audio direction is the one negotiated (a sendonly offer is answered
// recvonly) and which states the packet time we send. The o= version goes up whenever the body
// differs from the one we sent before. While we hold the peer, our microphone does not go to it:
// the answer to our hold is applied as if the peer would not receive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdp/CMediaDes.h"
#include "sdp/ISipMedia.h"

class ISipMediaTarget {
public:
    using LocalDescriptionsListener = std::function<void(const std::vector<CMediaDes>&)>;

    virtual ~ISipMediaTarget() = default;
    // The local descriptions of the active streams (the basic audio stream first); when no
    // stream is active, the target may activate the ones it offers.
    virtual std::vector<CMediaDes> GetLocalDescriptions() = 0;
    // 0 accepted, -1 refused. isAnswer: the descriptions answer our offer.
    virtual int SetRemoteDescriptions(const std::vector<CMediaDes>& list, bool isAnswer) = 0;
    // From now on the target calls `listener` with the list GetLocalDescriptions would give
    // (without activating anything), at once and after every change; null: no more calls.
    // The listener only copies, so the target may call it under its own lock. This default
    // suits a target whose list never changes by itself.
    virtual void SetLocalDescriptionsListener(LocalDescriptionsListener listener) {
        if (listener) {
            listener(GetLocalDescriptions());
        }
    }
};

class CSdpMediaBridge : public ISipMedia {
public:
    // Subscribes to the target's local descriptions. Either may be destroyed first: what the
    // target publishes lands in a record the two share.
    explicit CSdpMediaBridge(ISipMediaTarget& target);
    CSdpMediaBridge(const CSdpMediaBridge&) = delete;
    CSdpMediaBridge& operator=(const CSdpMediaBridge&) = delete;

    std::string LocalSdp(int audioDirection) override;
    // Also -1 for an answer that rejects every stream (all ports 0): the call has no media.
    int ApplyRemoteSdp(const std::string& body, bool isAnswer, bool offerer) override;
    // Lets the target activate the streams of the descriptions that went out, as reading them
    // from it directly would have.
    void LocalSdpUsed() override;

private:
    struct Published {
        std::mutex lock;  // a leaf: nothing is called while it is held
        std::vector<CMediaDes> local;
        bool used = false;  // LocalSdp was asked since the last LocalSdpUsed
    };

    ISipMediaTarget& target_;
    std::shared_ptr<Published> published_ = std::make_shared<Published>();
    std::mutex lock_;  // the offer/answer state below; never held while the target is called
    bool answerDue_ = false;
    bool holding_ = false;  // our last offer put the peer on hold (audio sendonly)
    std::uint64_t version_ = 778899;
    std::string lastBody_;
};
