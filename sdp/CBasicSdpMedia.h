// A plain ISipMedia: offers one audio stream (G.729, PCMU, PCMA, telephone-event) at a fixed
// address and port in the operator's SDP form, and accepts a peer's SDP when its audio stream
// has a port and a codec we offer. Keeps the last remote SDP for whoever wants to look at it.
#pragma once

#include <mutex>
#include <string>

#include "sdp/ISipMedia.h"

class CBasicSdpMedia : public ISipMedia {
public:
    CBasicSdpMedia(std::string address, int audioPort) : address_(std::move(address)), port_(audioPort) {}

    std::string LocalSdp(int audioDirection) override;
    int ApplyRemoteSdp(const std::string& body, bool isAnswer, bool offerer) override;

    std::string LastRemoteSdp() const;
    // "a.b.c.d:port" of the peer's audio stream from the last accepted SDP, empty when none.
    std::string RemoteAudioTarget() const;
    void SetRefuseAll(bool refuse);

private:
    mutable std::mutex lock_;
    std::string address_;
    int port_;
    std::string lastRemote_;
    std::string remoteTarget_;
    bool refuseAll_ = false;
};
