// SDP text <-> media descriptions for the user agent.
#include "sdp/CSdpMediaBridge.h"

#include "sdp/CSdp.h"

std::string CSdpMediaBridge::LocalSdp(int audioDirection) {
    std::vector<CMediaDes> list = target_.GetLocalDescriptions();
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
