// SDP text <-> media descriptions for the user agent.
#include "sdp/CSdpMediaBridge.h"

#include <algorithm>

#include "sdp/CSdp.h"

namespace {

// Directions are bit sets (1 send, 2 receive): what both allow is their intersection.
int BothAllow(int a, int b) {
    return a & b & e_dir_sendrecv;
}

std::string EncodeBody(CSdp& sdp) {
    char buffer[2048];
    const int n = sdp.Encode(buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

CSdpMediaBridge::CSdpMediaBridge(ISipMediaTarget& target) : target_(target) {
    target_.SetLocalDescriptionsListener([published = published_](const std::vector<CMediaDes>& list) {
        std::lock_guard<std::mutex> hold(published->lock);
        published->local = list;
    });
}

std::string CSdpMediaBridge::LocalSdp(int audioDirection) {
    std::vector<CMediaDes> list;
    {
        std::lock_guard<std::mutex> hold(published_->lock);
        list = published_->local;
        published_->used = true;
    }
    std::lock_guard<std::mutex> hold(lock_);
    const bool answering = answerDue_;
    answerDue_ = false;
    if (!answering) {
        holding_ = audioDirection == ISipMedia::e_sendonly;
    }
    for (auto& d : list) {
        if (d.kind == e_media_audio) {
            // An answer may not do more than the offer allowed (RFC 3264 6.1); an offer says
            // what we want.
            d.direction = answering ? BothAllow(d.direction, audioDirection) : audioDirection;
            break;
        }
    }
    CSdp sdp;
    sdp.SetDescriptions(list);
    sdp.writePacketTime = answering;
    sdp.sessionVersion = version_;
    std::string body = EncodeBody(sdp);
    if (!lastBody_.empty() && !body.empty() && body != lastBody_) {
        // RFC 3264 8: a changed description carries a higher version; a repeated one the same.
        sdp.sessionVersion = ++version_;
        body = EncodeBody(sdp);
    }
    if (!body.empty()) {
        lastBody_ = body;
    }
    return body;
}

int CSdpMediaBridge::ApplyRemoteSdp(const std::string& body, bool isAnswer, bool offerer) {
    CSdp sdp;
    if (sdp.Decode(body) != 0) {
        return -1;
    }
    std::vector<CMediaDes> list;
    sdp.GetDescriptions(list);
    if (list.empty()) {
        return -1;
    }
    bool holding = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        holding = holding_ && isAnswer;
    }
    for (auto& d : list) {
        d.offerer = offerer;
        if (holding && d.kind == e_media_audio) {
            // We hold: nothing of ours is sent to the held party (a sendonly offer only
            // allows sending; we have no music on hold to send).
            d.direction &= ~e_dir_recvonly;
        }
    }
    const int result = target_.SetRemoteDescriptions(list, isAnswer);
    {
        std::lock_guard<std::mutex> hold(lock_);
        answerDue_ = !isAnswer && result == 0;
    }
    if (result == 0 && isAnswer &&
        std::all_of(list.begin(), list.end(), [](const CMediaDes& d) { return d.port == 0; })) {
        return -1;  // every stream rejected: the streams were stopped, but the call has no media
    }
    return result;
}

void CSdpMediaBridge::LocalSdpUsed() {
    {
        std::lock_guard<std::mutex> hold(published_->lock);
        if (!published_->used) {
            return;
        }
        published_->used = false;
    }
    (void)target_.GetLocalDescriptions();
}
