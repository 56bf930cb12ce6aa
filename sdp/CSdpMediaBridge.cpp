// SDP text <-> media descriptions for the user agent.
#include "sdp/CSdpMediaBridge.h"

#include "sdp/CSdp.h"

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
    for (auto& d : list) {
        if (d.kind == e_media_audio) {
            d.direction = audioDirection;
            break;
        }
    }
    CSdp sdp;
    sdp.SetDescriptions(list);
    char buffer[2048];
    const int n = sdp.Encode(buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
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
    for (auto& d : list) {
        d.offerer = offerer;
    }
    return target_.SetRemoteDescriptions(list, isAnswer);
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
