// The media manager as the SIP stack's media target: our local descriptions for SDP, and the
// peer's descriptions applied to the streams.
#pragma once

#include "media/MediaManager.h"
#include "sip/stack/CSdpMediaBridge.h"

class MediaSipTarget : public ISipMediaTarget {
public:
    explicit MediaSipTarget(MediaManager& manager) : manager_(manager) {}
    std::vector<CMediaDes> GetLocalDescriptions() override {
        std::vector<CMediaDes> list;
        manager_.GetLocalDescriptions(list);
        return list;
    }
    int SetRemoteDescriptions(const std::vector<CMediaDes>& list, bool isAnswer) override {
        return manager_.SetRemoteDescriptions(list, isAnswer);
    }

private:
    MediaManager& manager_;
};
