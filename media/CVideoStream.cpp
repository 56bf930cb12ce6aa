// Video format negotiation.
#include "media/CVideoStream.h"

#include "app/Log.h"
#include "media/DirectionNegotiation.h"

void CVideoStream::Fail(const CMediaDes& remote, const char* message) {
    if (message) {
        LogError("SetRemoteMediaDes()", message);
    }
    // Both descriptions become the remote one; the local side keeps its own address.
    local_ = remote;
    remote_ = remote;
    local_.address = template_.address;
    local_.refused = true;
    local_.port = 0;
    changed_ = true;
    negotiated_ = true;
}

bool CVideoStream::SetRemoteMediaDes(const CMediaDes& remoteIn) {
    if (remoteIn.kind != e_media_video) {
        return false;
    }
    CMediaDes t = template_;
    CMediaDes r = remoteIn;
    if (r.port == 0) {
        Fail(r, "Remote video port(0). Stream rejected!");  // no substitute port
        return true;
    }
    if (r.videoFormats.empty() || r.address == 0) {
        Fail(r, "Remote video invalid!");
        return true;
    }
    const std::optional<int> localDir = NegotiateDirection(t.direction, r.direction);
    if (!localDir) {
        Fail(r, "Remote video suppport mode unmatch!");
        return true;
    }
    t.direction = *localDir;
    std::optional<VideoCodecEntry> choice;
    for (const auto& f : r.videoFormats) {
        for (const auto& mine : t.videoFormats) {
            if (mine.codec == f.codec && mine.pictureSize == f.pictureSize) {
                choice = f;
                break;
            }
        }
        if (choice) {
            break;
        }
    }
    if (!choice) {
        Fail(r, nullptr);
        return true;
    }
    const bool changed = !negotiated_ || local_.videoFormats.empty() || local_.direction != t.direction ||
                         remote_.address != r.address || remote_.port != r.port || local_.port == 0 ||
                         !(local_.videoFormats.front() == *choice);
    if (changed) {
        remote_ = r;
        remote_.videoFormats = {*choice};
        t.videoFormats = {*choice};
        local_ = t;
        changed_ = true;
    }
    negotiated_ = true;
    return true;
}

std::optional<PinholeRequest> CVideoStream::PrepareStart() {
    if (receiving_) {
        StopRX();
    }
    if (sending_) {
        StopTX();
    }
    return std::nullopt;
}

int CVideoStream::FinishStart() {
    return -1;
}

int CVideoStream::StopTX() {
    sending_ = false;
    LogInfo("StopTX()", "-----> CLOSE Video TX");
    return 0;
}

int CVideoStream::StopRX() {
    receiving_ = false;
    LogInfo("StopRX()", "-----> CLOSE Video RX");
    return 0;
}
